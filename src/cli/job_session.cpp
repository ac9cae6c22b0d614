#include "cli/job_session.h"

#include <QFileInfo>

namespace vaskel::cli {

bool output_blocked(const CliOptions &options, ProgressDisplay &display)
{
    if (options.force || !QFileInfo::exists(options.output))
        return false;
    display.log(QStringLiteral("Error: el archivo de salida '%1' ya existe; no se ha "
                               "reemplazado. Use --force para reemplazarlo.")
                    .arg(options.output));
    return true;
}

int report_interrupted(ProgressDisplay &display)
{
    display.log(kAbortRequested);
    display.finish(false, kCancelledMessage);
    return kExitInterrupted;
}

}  // namespace vaskel::cli
