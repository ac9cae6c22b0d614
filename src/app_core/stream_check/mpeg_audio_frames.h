#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace vaskel {

// The header of one MPEG audio frame (ISO/IEC 11172-3 and 13818-3).
struct MpegAudioHeader {
    int version = 1;       // 1, 2, or 25 for MPEG-2.5
    int layer = 2;         // 1, 2 or 3
    int bitrate_kbps = 0;  // 0 for the free format
    int sample_rate = 0;   // Hz
    int mode = 0;          // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int samples = 0;       // per frame
    int frame_size = 0;    // bytes, padding included; 0 for the free format

    int channels() const { return mode == 3 ? 1 : 2; }
};

// Reads a 4-byte frame header; nothing when the bytes are not one.
std::optional<MpegAudioHeader> parse_mpeg_audio_header(const std::uint8_t *bytes);

struct MpegAudioFrame {
    MpegAudioHeader header;
    std::optional<std::int64_t> pts;  // set on the first frame that starts in a PES packet
};

// Walks the frames of an MPEG audio elementary stream fed in pieces of any size,
// following the frame lengths in the headers and searching again after damage.
class MpegAudioFrameParser {
public:
    using FrameSink = std::function<void(const MpegAudioFrame &)>;
    explicit MpegAudioFrameParser(FrameSink on_frame) : on_frame_(std::move(on_frame)) {}

    // The PES packet whose payload follows; its time stamp belongs to the first frame
    // that starts in it.
    void start_pes(std::optional<std::int64_t> pts);
    void feed(const std::uint8_t *data, std::size_t size);

    std::int64_t frames() const { return frames_; }
    std::int64_t lost_sync() const { return lost_sync_; }

private:
    FrameSink on_frame_;
    std::int64_t position_ = 0;  // bytes fed so far
    std::int64_t skip_ = 0;      // rest of the current frame
    std::uint8_t head_[4] = {};
    int head_length_ = 0;
    bool in_sync_ = false;
    std::optional<std::int64_t> pending_pts_;
    std::int64_t pending_position_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t lost_sync_ = 0;
};

}  // namespace vaskel
