#pragma once

#include "app_core/stream_check/h264_access_units.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vaskel {

// One group of pictures of an H.264 stream: a key picture and the pictures up to the
// next key picture, in decoding order.
struct Gop {
    std::size_t first = 0;  // index of its key picture among the stream's access units
    std::size_t count = 0;  // access units
    std::int64_t bytes = 0;
    std::optional<std::uint32_t> initial_delay;  // of its buffering period, 90 kHz ticks
};

// The groups of a stream's access units. Units before the first key picture belong to
// no group.
std::vector<Gop> split_into_gops(const std::vector<AccessUnit> &units);

// What a group of the broadcast profile must be to be repeated by stream copy: its
// pictures (the profile's group length), its bytes in a transport stream (the rate's
// worth of the group's time, plus the delimiter the transport stream muxer puts
// before each picture) and the buffering-period delay of a full buffer.
struct SteadyGop {
    int pictures = 0;
    std::int64_t bytes = 0;
    std::uint32_t full_buffer_delay = 0;  // 90 kHz ticks
    double bit_rate = 0;
    double buffer_bits = 0;
};
SteadyGop steady_gop();

// Whether group `index` of `units` can be repeated back to back by stream copy with
// the H.264 buffer model intact, the stream starting with it: its buffering period
// shows a full buffer at its start, its bytes are exactly the steady size (so every
// repetition starts as full as the one before), the model over repetitions of it stays
// within the buffer, and the group after it in the stream, if any, starts with the
// same delay. Returns why not, in English for the log of a test or benchmark; empty
// when it can.
QString gop_repeat_refusal(const std::vector<AccessUnit> &units, const std::vector<Gop> &gops,
                           std::size_t index, const SteadyGop &steady = steady_gop());

// The verdict on every group of an encoded transport stream file.
struct RepeatableGops {
    QString error;                  // the file could not be read as a stream
    std::vector<QString> refusals;  // one per group, empty where it can be repeated

    bool repeatable(std::size_t index) const
    {
        return error.isEmpty() && index < refusals.size() && refusals[index].isEmpty();
    }
};
RepeatableGops judge_gops(const QString &ts_path);

}  // namespace vaskel
