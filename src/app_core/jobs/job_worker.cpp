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
    process_.terminate();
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
    // A stop that comes after the start finds the child; one that came before keeps
    // it from starting.
    if (!process_.start(child, command, ChildOutput::Merged))
        throw EngineError(kCancelledMessage);
    // The child is withdrawn before it is destroyed, and destroying it terminates
    // and reaps a child still running, so leaving by any path leaves no child behind.
    const auto withdraw = qScopeGuard([this, &child] { process_.withdraw(child); });
    if (on_line) {
        while (const std::optional<QString> line = child.read_line())
            on_line(line->trimmed());
    } else {
        child.drain();
    }
    return child.wait();
}

}  // namespace vaskel
