#pragma once

#include <QString>

// Misbehaving stand-ins for the encoder, written at test time as small POSIX shell
// scripts, for the faults the real encoder cannot be made to show on demand.
namespace testsupport {

// Writes `body` as the executable script `dir`/`name` (a "#!/bin/sh" line is put
// first) and returns its path.
QString write_script(const QString &dir, const QString &name, const QString &body);

// A PATH value that finds the scripts of `dir` first, then the usual programs.
QString path_with(const QString &dir);

}  // namespace testsupport
