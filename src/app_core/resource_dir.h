#pragma once

#include <QString>

namespace vaskel {

// The directory of the packaged application: beside the executable, or
// <prefix>/share/vaskelconverter for an installed build. It is the packaged form
// when that directory holds icon.png. Empty when neither holds it.
QString application_resource_dir();

bool runs_packaged();

// Whether the resource directory is the installed one, <prefix>/share/vaskelconverter
// beside <prefix>/bin, rather than the executable's own directory.
bool runs_installed();

}  // namespace vaskel
