#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace vaskel {
class FFmpegWorker;
class JobWorker;
class SequenceWorker;
}  // namespace vaskel

// Records the signals of one worker in the order they reach the GUI thread, through
// the same queued connections a page uses.
namespace testsupport {

struct Event {
    // Text: a line of the encoder (FFmpegWorker's progress); Log: a text of the job
    // itself (the workers' log).
    enum Kind { Text, Log, Percent, Finished } kind;
    QString text;   // encoder line / log text, or the outcome message
    int value = 0;  // percentage
    bool success = false;
};

class JobRecorder : public QObject {
public:
    void watch(vaskel::FFmpegWorker *worker);
    void watch(vaskel::SequenceWorker *worker);

    // Processes events until `finished` has arrived, then waits for the thread and
    // delivers whatever it still sent. False on timeout.
    bool wait_finished(QThread *worker, int timeout_ms = 120000);

    // Watches `worker`, starts it and waits for its end as wait_finished does.
    bool run(vaskel::FFmpegWorker *worker);
    bool run(vaskel::SequenceWorker *worker);

    // Exactly one `finished` came, after every other signal.
    void verify_finished_once_last() const;
    // ... and it carried this outcome.
    void verify_outcome(bool success, const QString &message) const;

    QStringList texts() const;  // Text events
    QStringList logs() const;   // Log events
    QList<int> percentages() const;
    int finished_count() const;
    const Event &outcome() const { return events.last(); }

    QList<Event> events;
    // Called in the GUI thread for every event, after it has been recorded.
    std::function<void(const Event &)> on_event;

private:
    void record(const Event &event);
    bool start_and_wait(vaskel::JobWorker *worker);
};

// Lines of a child's output, written by a POSIX shell so their exact text is known.
QStringList shell_printing(const QString &printf_format);

}  // namespace testsupport
