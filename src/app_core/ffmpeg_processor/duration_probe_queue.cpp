/*
 * Runs duration probes one after another on a worker thread that the first enqueue starts. Callers
 * and the worker share the queue, the in-progress ticket and the cancel and stop flags under one
 * mutex. The condition variable wakes the worker when a request arrives or when the destructor
 * stops it.
 */
#include "app_core/ffmpeg_processor/duration_probe_queue.h"

#include "app_core/ffmpeg_processor/media_processor.h"

#include <algorithm>
#include <optional>

namespace vaskel {

DurationProbeQueue::DurationProbeQueue(QObject *parent) : QObject(parent) {}

DurationProbeQueue::~DurationProbeQueue()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        queue_.clear();
        // Marking the running probe cancelled keeps its answer from being emitted while the
        // destructor waits for the thread.
        in_progress_cancelled_ = true;
    }
    wake_.notify_all();
    if (thread_)
        thread_->wait();
}

quint64 DurationProbeQueue::enqueue(const QString &path)
{
    quint64 ticket;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Tickets start at 1 and only grow, so 0 is free to mean that no probe is in progress.
        ticket = next_ticket_++;
        queue_.push_back({ticket, path});
        if (!thread_) {
            thread_.reset(QThread::create([this] { run(); }));
            thread_->start();
        }
    }
    wake_.notify_one();
    return ticket;
}

void DurationProbeQueue::cancel(quint64 ticket)
{
    std::lock_guard<std::mutex> guard(lock_);
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [ticket](const Request &r) { return r.ticket == ticket; }),
                 queue_.end());
    if (in_progress_ == ticket)
        in_progress_cancelled_ = true;
}

void DurationProbeQueue::cancel_all()
{
    std::lock_guard<std::mutex> guard(lock_);
    queue_.clear();
    if (in_progress_ != 0)
        in_progress_cancelled_ = true;
}

int DurationProbeQueue::pending() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(queue_.size()) + (in_progress_ != 0 ? 1 : 0);
}

void DurationProbeQueue::run()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        const Request request = queue_.front();
        queue_.pop_front();
        in_progress_ = request.ticket;
        in_progress_cancelled_ = false;
        // The probe runs without the lock, so enqueue, cancel and pending do not wait for it. A
        // cancel meanwhile only sets the flag, which is checked once the probe returns.
        guard.unlock();

        const std::optional<double> seconds = MediaProcessor::get_media_duration(request.path);

        guard.lock();
        const bool wanted = !in_progress_cancelled_ && !stopping_;
        in_progress_ = 0;
        if (wanted) {
            // Not under the lock: a receiver may call back into the queue.
            guard.unlock();
            emit probed(request.ticket, request.path, seconds.has_value(), seconds.value_or(0.0));
            guard.lock();
        }
    }
}

}  // namespace vaskel
