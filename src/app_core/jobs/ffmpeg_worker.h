#pragma once

#include "app_core/encoder/encoder_program.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

namespace vaskel {

// Runs one encoder command in its own thread: every output line goes out on
// `progress`, "time=" reports become a `percentage` of the expected length, and
// exactly one `finished(success, message)` ends each run.
class FFmpegWorker : public QThread {
    Q_OBJECT
public:
    explicit FFmpegWorker(const QStringList &command,
                          std::optional<double> total_duration = std::nullopt,
                          QObject *parent = nullptr);
    ~FFmpegWorker() override;  // stops a run still going and waits for the thread

    // Called from the GUI thread at any moment: clears the running flag and
    // terminates the child if one has been started. Neither waits nor emits.
    void stop();

    const QStringList command;

signals:
    void progress(const QString &text);
    void percentage(int value);
    void finished(bool success, const QString &message);

protected:
    void run() override;

private:
    struct Outcome {
        bool success;
        QString message;
    };
    // Runs the child to its end; the child has been reaped when this returns.
    Outcome _run_command();
    void _handle_line(const QString &line);

    std::optional<double> total_duration;
    std::atomic<bool> _is_running{true};
    std::mutex process_lock;  // guards `process` between run() and stop()
    EncoderProcess *process = nullptr;
    std::deque<QString> error_log;  // the last 15 stripped lines, oldest first
};

}  // namespace vaskel
