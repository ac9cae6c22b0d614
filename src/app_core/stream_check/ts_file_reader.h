#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vaskel {

// Polled while a long read runs; returning false stops it.
using KeepGoing = std::function<bool()>;

// What reading a file as transport stream packets found at the byte level.
struct TsReadResult {
    enum class Status {
        Finished,            // the whole file was read
        Cancelled,           // keep_going returned false
        Unreadable,          // it could not be opened or read; see system_error
        Empty,               // no bytes at all
        NotTransportStream,  // no run of packets with sync bytes at its start
    };
    Status status = Status::Finished;
    QString system_error;
    std::int64_t file_size = 0;
    std::int64_t packets = 0;           // packets handed to the visitor
    std::int64_t sync_byte_errors = 0;  // single packets in place whose sync byte is wrong
    std::int64_t sync_losses = 0;       // times the packet grid was lost and found again
    std::int64_t skipped_bytes = 0;     // bytes outside any packet (before or between)
    std::int64_t trailing_bytes = 0;    // an incomplete packet at the end of the file
};

// Streams a file packet by packet in large reads, with memory that does not depend on
// the file's size. A packet whose sync byte is damaged but whose neighbours are in
// place is still handed on (counted in sync_byte_errors), so one bad byte is reported
// once and not again as a loss of every table and counter in it; when the grid itself
// is lost the bytes up to the next run of three packets are skipped.
// The visitor gets runs of `count` packets that lie back to back from file offset
// `offset`.
using PacketVisitor =
    std::function<void(const std::uint8_t *packets, std::size_t count, std::int64_t offset)>;
TsReadResult read_ts_packets(const QString &path, const KeepGoing &keep_going,
                             const PacketVisitor &visit);

// A file named in a message: its name between angle quotes.
QString quoted_file_name(const QString &path);

// The Spanish sentence for a read that found no packets or could not read the file;
// empty for a finished or cancelled read.
QString read_error_message(const TsReadResult &result, const QString &path);

}  // namespace vaskel
