#include "app_core/stream_check/ts_file_reader.h"
#include "app_core/stream_check/ts_packet.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <vector>

namespace vaskel {

namespace {

// Small enough that what a read brings in is still in the CPU cache when it is parsed.
constexpr std::size_t kReadSize = std::size_t(256) << 10;
// Sync bytes in a row that make a packet grid; fewer only when the file ends first.
constexpr int kGridPackets = 3;
// A file whose first megabyte holds no grid is not taken for a transport stream.
constexpr std::int64_t kGridSearchLimit = std::int64_t(1) << 20;

class ChunkedFile {
public:
    explicit ChunkedFile(QFile &file) : file_(file), buffer_(kReadSize + 8 * ts::kPacketSize) {}

    // Makes at least `wanted` unread bytes available unless the file ends first.
    bool ensure(std::size_t wanted)
    {
        while (end_ - begin_ < wanted && !eof_) {
            if (begin_ > 0) {
                std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
                offset_ += std::int64_t(begin_);
                end_ -= begin_;
                begin_ = 0;
            }
            const qint64 got = file_.read(reinterpret_cast<char *>(buffer_.data() + end_),
                                          qint64(buffer_.size() - end_));
            if (got < 0)
                return false;
            if (got == 0)
                eof_ = true;
            end_ += std::size_t(got);
            ++reads_;
        }
        return true;
    }

    const std::uint8_t *data() const { return buffer_.data() + begin_; }
    std::size_t available() const { return end_ - begin_; }
    std::int64_t offset() const { return offset_ + std::int64_t(begin_); }
    void consume(std::size_t count) { begin_ += count; }
    std::int64_t reads() const { return reads_; }
    bool at_end() const { return eof_; }

private:
    QFile &file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::int64_t offset_ = 0;  // file offset of buffer_[0]
    std::int64_t reads_ = 0;
    bool eof_ = false;
};

// Whether a packet grid starts at `at`: kGridPackets sync bytes 188 bytes apart, or
// as many whole packets as remain (at least one).
bool grid_at(const std::uint8_t *data, std::size_t available, std::size_t at)
{
    int found = 0;
    for (int k = 0; k < kGridPackets; ++k) {
        const std::size_t pos = at + std::size_t(k) * ts::kPacketSize;
        if (pos + ts::kPacketSize > available)
            break;
        if (data[pos] != ts::kSyncByte)
            return false;
        ++found;
    }
    return found > 0;
}

}  // namespace

TsReadResult read_ts_packets(const QString &path, const KeepGoing &keep_going,
                             const PacketVisitor &visit)
{
    TsReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.status = TsReadResult::Status::Unreadable;
        result.system_error = file.errorString();
        return result;
    }
    result.file_size = file.size();
    ChunkedFile chunks(file);
    auto read_failed = [&]() {
        result.status = TsReadResult::Status::Unreadable;
        result.system_error = file.errorString();
        return result;
    };

    constexpr std::size_t kLookahead = kGridPackets * ts::kPacketSize;
    bool on_grid = false;
    std::int64_t polled_at_read = -1;
    for (;;) {
        if (!chunks.ensure(kLookahead))
            return read_failed();
        if (chunks.reads() != polled_at_read) {
            polled_at_read = chunks.reads();
            if (keep_going && !keep_going()) {
                result.status = TsReadResult::Status::Cancelled;
                return result;
            }
        }
        const std::uint8_t *data = chunks.data();
        const std::size_t available = chunks.available();
        if (available == 0)
            break;

        if (!on_grid) {
            // Look for the next grid in what is loaded; bytes before it are skipped.
            std::size_t at = 0;
            bool found = false;
            for (; at < available; ++at) {
                if (at + kLookahead > available && !chunks.at_end())
                    break;  // load more before deciding
                if (grid_at(data, available, at)) {
                    found = true;
                    break;
                }
            }
            result.skipped_bytes += std::int64_t(at);
            chunks.consume(at);
            if (result.packets == 0 && result.skipped_bytes > kGridSearchLimit) {
                result.status = TsReadResult::Status::NotTransportStream;
                return result;
            }
            if (!found)
                continue;
            on_grid = true;
            continue;
        }

        if (available < std::size_t(ts::kPacketSize)) {
            result.trailing_bytes = std::int64_t(available);
            break;
        }
        // The packets in place from here on, handed over in one run.
        std::size_t run = 0;
        bool lost = false;
        while ((run + 1) * ts::kPacketSize <= available) {
            const std::uint8_t *packet = data + run * ts::kPacketSize;
            if (packet[0] != ts::kSyncByte) {
                const bool last = available < (run + 2) * ts::kPacketSize;
                if (last && !chunks.at_end())
                    break;  // the next packet decides; load it first
                if (!last && packet[ts::kPacketSize] != ts::kSyncByte) {
                    lost = true;
                    break;
                }
                ++result.sync_byte_errors;
            }
            ++run;
        }
        if (run > 0) {
            visit(data, run, chunks.offset());
            result.packets += std::int64_t(run);
            chunks.consume(run * ts::kPacketSize);
        } else if (lost) {
            ++result.sync_losses;
            on_grid = false;
            chunks.consume(1);
            ++result.skipped_bytes;
        }
    }

    if (result.packets == 0) {
        result.status = result.file_size == 0 && result.skipped_bytes == 0
                            ? TsReadResult::Status::Empty
                            : TsReadResult::Status::NotTransportStream;
        return result;
    }
    return result;
}

QString quoted_file_name(const QString &path)
{
    return QStringLiteral("«%1»").arg(QFileInfo(path).fileName());
}

QString read_error_message(const TsReadResult &result, const QString &path)
{
    const QString name = quoted_file_name(path);
    using Status = TsReadResult::Status;
    switch (result.status) {
    case Status::Unreadable:
        return QStringLiteral("No se pudo leer %1: %2.").arg(name, result.system_error);
    case Status::Empty:
        return QStringLiteral("%1 está vacío.").arg(name);
    case Status::NotTransportStream:
        return QStringLiteral("%1 no es un flujo de transporte MPEG: no empieza con paquetes de "
                              "188 bytes con el byte de sincronía 0x47.")
            .arg(name);
    case Status::Finished:
    case Status::Cancelled:
        break;
    }
    return QString();
}

}  // namespace vaskel
