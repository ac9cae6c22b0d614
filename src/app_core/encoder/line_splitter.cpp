#include "app_core/encoder/line_splitter.h"

namespace vaskel {

LineSplitter::LineSplitter(int max_line_bytes) : max_line_bytes_(max_line_bytes) {}

void LineSplitter::append(const char *data, int size)
{
    compact();
    buffer_.append(data, size);
}

std::optional<QByteArray> LineSplitter::next_line()
{
    for (;;) {
        if (after_cr_ && pos_ < buffer_.size()) {
            after_cr_ = false;
            if (buffer_.at(pos_) == '\n') {
                ++pos_;
                scanned_ = qMax(scanned_, pos_);
            }
        }
        if (after_cr_)
            return std::nullopt;  // the byte after the CR has not arrived yet

        const char *data = buffer_.constData();
        int end = -1;
        for (int i = qMax(scanned_, pos_); i < buffer_.size(); ++i) {
            if (data[i] == '\n' || data[i] == '\r') {
                end = i;
                break;
            }
        }
        if (end < 0) {
            scanned_ = buffer_.size();
            if (buffer_.size() - pos_ <= max_line_bytes_)
                return std::nullopt;
            // Over-long: give out its head once, then drop the rest as it comes.
            std::optional<QByteArray> head;
            if (!discarding_)
                head = QByteArray(data + pos_, max_line_bytes_);
            discarding_ = true;
            pos_ = buffer_.size();
            if (head)
                return head;
            return std::nullopt;
        }

        const int length = end - pos_;
        after_cr_ = data[end] == '\r';
        const bool was_discarding = discarding_;
        discarding_ = false;
        std::optional<QByteArray> line;
        if (!was_discarding)
            line = QByteArray(data + pos_, qMin(length, max_line_bytes_));
        pos_ = end + 1;
        scanned_ = pos_;
        if (line)
            return line;
        // The end of a line already cut: look for the next one.
    }
}

std::optional<QByteArray> LineSplitter::rest()
{
    std::optional<QByteArray> line;
    if (pos_ < buffer_.size() && !discarding_)
        line = buffer_.mid(pos_, max_line_bytes_);
    buffer_.clear();
    pos_ = scanned_ = 0;
    discarding_ = false;
    after_cr_ = false;
    return line;
}

// Drops what has been given out, so that the buffer holds at most one partial line.
void LineSplitter::compact()
{
    if (pos_ == 0)
        return;
    buffer_.remove(0, pos_);
    scanned_ -= pos_;
    pos_ = 0;
}

}  // namespace vaskel
