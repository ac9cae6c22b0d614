#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace vaskel {

// Probes the durations of media files one at a time in a thread of its own, so the
// caller's thread never waits for a probe. Each request gets a ticket; the answer
// comes back on `probed` with that ticket, so a caller that keeps the ticket with
// what asked (a list entry, a chosen file) can never put the answer in the wrong
// place, whatever moved in between.
class DurationProbeQueue : public QObject {
    Q_OBJECT
public:
    explicit DurationProbeQueue(QObject *parent = nullptr);
    // Drops what is still queued and waits for the probe in progress, which its own
    // time limit bounds.
    ~DurationProbeQueue() override;

    // Queues a probe of `path` and returns its ticket (never 0). The thread starts
    // with the first request.
    quint64 enqueue(const QString &path);

    // Forgets a request: a queued one is dropped; for one being probed no answer is
    // sent. An answer already on its way may still arrive.
    void cancel(quint64 ticket);
    void cancel_all();

    // Requests queued or being probed.
    int pending() const;

signals:
    // `known` is false when the file has no duration (an image, a probe that failed
    // or gave up); `seconds` is then 0. Emitted from the probing thread, so receivers
    // in other threads get it queued.
    void probed(quint64 ticket, const QString &path, bool known, double seconds);

private:
    struct Request {
        quint64 ticket;
        QString path;
    };
    void run();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    quint64 next_ticket_ = 1;
    quint64 in_progress_ = 0;  // the ticket being probed, 0 when idle
    bool in_progress_cancelled_ = false;
    bool stopping_ = false;
    std::unique_ptr<QThread> thread_;
};

}  // namespace vaskel
