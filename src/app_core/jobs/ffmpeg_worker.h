#pragma once

#include "app_core/jobs/job_worker.h"

#include <QStringList>

#include <deque>
#include <optional>

namespace vaskel {

// Runs one encoder command in its own thread: every output line goes out on
// `progress`, "time=" reports become a `percentage` of the expected length, and
// exactly one `finished(success, message)` ends each run.
class FFmpegWorker : public JobWorker {
    Q_OBJECT
public:
    explicit FFmpegWorker(const QStringList &command,
                          std::optional<double> total_duration = std::nullopt,
                          QObject *parent = nullptr);
    ~FFmpegWorker() override;

    const QStringList command;

signals:
    void progress(const QString &text);
    void percentage(int value);

protected:
    Outcome run_job() override;

private:
    void _handle_line(const QString &line);

    std::optional<double> total_duration;
    std::deque<QString> error_log;  // the last 15 stripped lines, oldest first
};

}  // namespace vaskel
