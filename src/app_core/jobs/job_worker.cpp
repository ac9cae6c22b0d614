#include "app_core/jobs/job_worker.h"

#include "app_core/encoder/encoder_program.h"
#include "app_core/engine_error.h"
#include "app_core/jobs/job_texts.h"

#include <QScopeGuard>

#include <optional>

namespace vaskel {

JobWorker::JobWorker(QObject *parent) : QThread(parent) {}

JobWorker::~JobWorker()
{
    stop_and_wait();
}

void JobWorker::stop()
{
    _is_running = false;
    std::lock_guard<std::mutex> guard(process_lock_);
    if (process)
        process->terminate();
}

void JobWorker::stop_and_wait()
{
    if (isRunning())
        stop();
    wait();
}

void JobWorker::run()
{
    Outcome outcome = run_job();
    // After a stop every failure is a cancel; a child that had already ended with
    // success still makes a success.
    if (!outcome.success && !_is_running)
        outcome.message = kCancelledMessage;
    emit finished(outcome.success, outcome.message);
}

int JobWorker::run_child(const QStringList &command,
                         const std::function<void(const QString &line)> &on_line)
{
    EncoderProcess child;
    {
        // A stop that comes after this block finds the handle, since both happen
        // under the same lock; one that came before keeps the child from starting.
        std::lock_guard<std::mutex> guard(process_lock_);
        if (!_is_running)
            throw EngineError(kCancelledMessage);
        child.start_merged(command, ChildKind::Encoding);
        process = &child;
    }
    // The handle is withdrawn before the child is destroyed, and destroying it
    // terminates and reaps a child still running, so leaving by any path leaves no
    // child behind.
    const auto withdraw = qScopeGuard([this] {
        std::lock_guard<std::mutex> guard(process_lock_);
        process = nullptr;
    });
    if (on_line) {
        while (const std::optional<QString> line = child.read_line())
            on_line(line->trimmed());
    } else {
        child.drain();
    }
    return child.wait();
}

}  // namespace vaskel
