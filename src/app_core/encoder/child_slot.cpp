/*
 * Holds at most one started child so that another thread can terminate it. start refuses while
 * running_ is false, and the lock keeps start, withdraw and terminate from overlapping, so
 * terminate never reaches a child after withdraw has removed it.
 */
#include "app_core/encoder/encoder_program.h"

namespace vaskel {

bool ChildSlot::start(EncoderProcess &child, const QStringList &args, ChildOutput output,
                      ChildKind kind)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_)
        return false;
    child.start(args, output, kind);
    child_ = &child;
    return true;
}

void ChildSlot::withdraw(EncoderProcess &child)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (child_ == &child)
        child_ = nullptr;
}

void ChildSlot::terminate()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (child_)
        child_->terminate();
}

}  // namespace vaskel
