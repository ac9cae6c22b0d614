/*
 * Runs the stream check on the one input, polling for an interrupt while it reads, and turns the
 * report into output and an exit code.
 */
#include "cli/check_command.h"
#include "app_core/stream_check/stream_checker.h"
#include "cli/console_text.h"

#include <QJsonDocument>

namespace vaskel::cli {

int run_check(const CliOptions &options)
{
    const QString &path = options.inputs.first();
    const StreamReport report =
        check_transport_stream(path, [] { return !InterruptSignals::received(); });
    if (report.cancelled) {
        write_to(stderr, QStringLiteral("Verificación cancelada por el usuario.\n"));
        return kExitInterrupted;
    }
    if (options.json)
        write_to(stdout, QString::fromUtf8(QJsonDocument(report_json(report)).toJson()));
    else if (report.readable())
        write_to(stdout, report_text(report));
    // An unreadable file still gets its JSON report when --json is given. The message then goes to
    // standard error, followed by the not-a-stream code.
    if (!report.readable()) {
        write_to(stderr, report.error_message + QLatin1Char('\n'));
        return kExitNotAStream;
    }
    return report.conforms() ? kExitSuccess : kExitFailure;
}

}  // namespace vaskel::cli
