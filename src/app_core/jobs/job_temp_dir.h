#pragma once

#include <QString>

namespace vaskel {

// A fresh, uniquely named, owner-only directory for one job's files in the system's
// temporary location, e.g. "vaskel-carousel-XXXXXX". It is not removed automatically:
// the job removes it when it ends. Throws EngineError when it cannot be made.
QString create_job_temp_dir(const QString &name_template);

}  // namespace vaskel
