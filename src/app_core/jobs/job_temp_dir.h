#pragma once

#include <QString>

namespace vaskel {

// A fresh, uniquely named, owner-only directory for one job's files in the system's
// temporary location. `name_template` ends in "-XXXXXX", e.g.
// "vaskel-carousel-XXXXXX"; the process id goes before the random part
// ("vaskel-carousel-4711-a1B2c3"), so that the directories of a process that died
// without removing them can be told apart. Those are removed here first, together
// with the partial output each of them noted. The new directory is not removed
// automatically: the job removes it when it ends. Throws EngineError when it cannot
// be made.
QString create_job_temp_dir(const QString &name_template);

// The system's temporary location: the configured one (TMPDIR on Linux and macOS)
// when it is a writable directory, otherwise the system's default.
QString job_temp_root();

// Notes in the job's directory the temporary output file the job is writing, so that
// it is removed with the directory if the process dies before the job ends.
void note_partial_output(const QString &job_dir, const QString &partial_output);

}  // namespace vaskel
