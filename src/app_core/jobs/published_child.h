#pragma once

#include "app_core/encoder/encoder_program.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace vaskel {

// The worker's child while it lives, reachable by stop() from the GUI thread through
// `slot`. The handle is withdrawn under the lock before the child is destroyed, and
// destroying it terminates and reaps a child that is still running, so leaving the
// scope by any path leaves no child behind.
class PublishedChild {
public:
    PublishedChild(std::mutex &lock, EncoderProcess *&slot) : lock_(lock), slot_(slot) {}
    ~PublishedChild()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            slot_ = nullptr;
        }
        child_.reset();
    }
    PublishedChild(const PublishedChild &) = delete;
    PublishedChild &operator=(const PublishedChild &) = delete;

    // Starts the child unless a stop has already come; a stop that comes later finds
    // the handle, since both happen under the same lock.
    bool start(const QStringList &args, const std::atomic<bool> &running)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!running)
            return false;
        child_->start_merged(args, ChildKind::Encoding);
        slot_ = child_.get();
        return true;
    }

    EncoderProcess *operator->() const { return child_.get(); }

private:
    std::mutex &lock_;
    EncoderProcess *&slot_;
    std::unique_ptr<EncoderProcess> child_ = std::make_unique<EncoderProcess>();
};

}  // namespace vaskel
