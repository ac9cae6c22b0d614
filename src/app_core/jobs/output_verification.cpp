/*
 * Runs the stream check with the running flag as its cancel test and returns its summary, or no
 * value once stopped.
 */
#include "app_core/jobs/output_verification.h"

#include "app_core/stream_check/stream_checker.h"

namespace vaskel {

std::optional<QString> verify_output(const QString &path, const std::atomic<bool> &running)
{
    const StreamReport report = check_transport_stream(path, [&running] { return running.load(); });
    if (report.cancelled || !running)
        return std::nullopt;
    return report_summary(report);
}

}  // namespace vaskel
