/*
 * Records one worker's signals as a list of Event values, in the order they arrive, and gives
 * tests the waiting and checking they build on. watch connects each signal of a worker kind to
 * record, and run adds starting the thread and waiting for it. wait_finished runs the event loop
 * until a Finished event has been recorded and the thread has ended. The accessors and verify
 * helpers only read the events list, so they belong after that wait.
 */
#include "support/worker_support.h"

#include "app_core/jobs/ffmpeg_worker.h"
#include "app_core/jobs/sequence_worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace testsupport {

void JobRecorder::watch(vaskel::FFmpegWorker *worker)
{
    // The recorder is the context of each connection, so a signal emitted in the worker's thread
    // is queued and recorded in the recorder's thread, in emission order.
    connect(worker, &vaskel::FFmpegWorker::progress, this, [this](const QString &text) {
        record({Event::Text, text});
    });
    connect(worker, &vaskel::FFmpegWorker::log, this, [this](const QString &text) {
        record({Event::Log, text});
    });
    connect(worker, &vaskel::FFmpegWorker::percentage, this, [this](int value) {
        record({Event::Percent, QString(), value});
    });
    connect(worker, &vaskel::FFmpegWorker::finished, this,
            [this](bool success, const QString &message) {
                record({Event::Finished, message, 0, success});
            });
}

void JobRecorder::watch(vaskel::SequenceWorker *worker)
{
    connect(worker, &vaskel::SequenceWorker::log, this, [this](const QString &text) {
        record({Event::Log, text});
    });
    // SequenceWorker's progress carries a number, so it is recorded as Percent and never as Text.
    connect(worker, &vaskel::SequenceWorker::progress, this, [this](int value) {
        record({Event::Percent, QString(), value});
    });
    connect(worker, &vaskel::SequenceWorker::finished, this,
            [this](bool success, const QString &message) {
                record({Event::Finished, message, 0, success});
            });
}

bool JobRecorder::wait_finished(QThread *worker, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    // Pumps events in slices of at most 50 ms with short sleeps between them. The same deadline
    // then bounds the thread wait, so both phases share one budget of timeout_ms.
    while (finished_count() == 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    if (!worker->wait(deadline))
        return false;
    // Signals the thread queued after finished reach record only through this last pass, which
    // lets verify_finished_once_last see them.
    QCoreApplication::processEvents();
    return true;
}

bool JobRecorder::run(vaskel::FFmpegWorker *worker)
{
    watch(worker);
    return start_and_wait(worker);
}

bool JobRecorder::run(vaskel::SequenceWorker *worker)
{
    watch(worker);
    return start_and_wait(worker);
}

bool JobRecorder::start_and_wait(vaskel::JobWorker *worker)
{
    worker->start();
    return wait_finished(worker);
}

void JobRecorder::verify_finished_once_last() const
{
    QCOMPARE(finished_count(), 1);
    QCOMPARE(events.last().kind, Event::Finished);
}

void JobRecorder::verify_outcome(bool success, const QString &message) const
{
    verify_finished_once_last();
    QCOMPARE(outcome().success, success);
    QCOMPARE(outcome().text, message);
}

QStringList JobRecorder::texts() const
{
    QStringList result;
    for (const Event &e : events)
        if (e.kind == Event::Text)
            result << e.text;
    return result;
}

QStringList JobRecorder::logs() const
{
    QStringList result;
    for (const Event &e : events)
        if (e.kind == Event::Log)
            result << e.text;
    return result;
}

QList<int> JobRecorder::percentages() const
{
    QList<int> result;
    for (const Event &e : events)
        if (e.kind == Event::Percent)
            result << e.value;
    return result;
}

int JobRecorder::finished_count() const
{
    int count = 0;
    for (const Event &e : events)
        count += e.kind == Event::Finished;
    return count;
}

void JobRecorder::record(const Event &event)
{
    events << event;
    // The event is appended before the callback runs, so a callback that reads events already
    // finds it there.
    if (on_event)
        on_event(event);
}

QStringList shell_printing(const QString &printf_format)
{
    // The format sits inside single quotes, so the shell expands nothing in it and printf alone
    // turns its escapes into output.
    return {"/bin/sh", "-c", "printf '" + printf_format + "'"};
}

}  // namespace testsupport
