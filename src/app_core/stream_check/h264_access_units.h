#pragma once

#include "app_core/stream_check/h264_syntax.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace vaskel {

// One coded picture of an H.264 stream as it travels in a transport stream.
struct AccessUnit {
    // Every byte of the unit in the byte stream: start codes, delimiters, parameter
    // sets, SEI, slices and filler data.
    std::int64_t size_bytes = 0;
    // 90 kHz ticks, unwrapped (they keep counting past 33 bits). A unit that starts in a
    // PES packet without time stamps gets those of the unit before plus one frame, and
    // has_timestamps false.
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    bool has_timestamps = false;
    bool key = false;  // an IDR picture
    // From a buffering period SEI in the unit: the NAL HRD delay, or the VCL one when
    // the stream signals only that. 90 kHz ticks.
    std::optional<std::uint32_t> initial_cpb_removal_delay;
};

// Cuts an H.264 Annex B byte stream, fed in pieces of any size, into access units.
// A unit begins at an access unit delimiter, at an SPS, PPS or SEI after a picture, or
// at the first slice of a new picture.
class H264AccessUnitParser {
public:
    using UnitSink = std::function<void(const AccessUnit &)>;
    using SpsSink = std::function<void(const h264::Sps &)>;

    // `on_sps` hears every sequence parameter set that differs from the one before.
    explicit H264AccessUnitParser(UnitSink on_unit, SpsSink on_sps = {});

    // A PES packet starts with the bytes fed next; its time stamps (unwrapped, 90 kHz)
    // belong to the first unit that starts in it. A PES without DTS passes its PTS.
    void start_pes(std::optional<std::int64_t> pts, std::optional<std::int64_t> dts);
    void feed(const std::uint8_t *data, std::size_t size);
    // Ends the last unit at the end of the stream.
    void finish();

    const h264::SpsTable &sps_table() const { return sps_; }

private:
    // Only the first two bytes of a slice are read; the rest of it is only counted.
    bool nal_wants_bytes() const { return in_nal_ && (capturing_ || head_length_ < 2); }
    void append_to_nal(const std::uint8_t *data, std::size_t size);
    void begin_nal(std::int64_t boundary);
    void end_nal();
    void classify_nal();
    void open_unit(std::int64_t boundary);
    void close_unit(std::int64_t end);

    UnitSink on_unit_;
    SpsSink on_sps_;
    h264::SpsTable sps_;
    std::optional<h264::Sps> last_sps_;

    std::int64_t position_ = 0;  // bytes fed so far
    int zero_run_ = 0;           // zero bytes ending the data fed so far

    // The NAL unit being read: where its start code begins, its first two bytes, and
    // all of it for the kinds that are parsed.
    bool in_nal_ = false;
    std::int64_t nal_boundary_ = 0;
    std::uint8_t head_[2] = {};
    int head_length_ = 0;
    bool classified_ = false;
    bool capturing_ = false;
    std::vector<std::uint8_t> nal_bytes_;

    // The access unit being gathered.
    bool unit_open_ = false;
    std::int64_t unit_start_ = 0;
    bool unit_has_nal_ = false;
    bool unit_has_picture_ = false;
    AccessUnit unit_;

    std::optional<std::int64_t> pending_pts_;
    std::optional<std::int64_t> pending_dts_;
    std::int64_t pending_position_ = 0;
    std::optional<std::int64_t> last_dts_;
    std::optional<std::int64_t> last_pts_;
    std::int64_t last_step_ = 0;
};

}  // namespace vaskel
