/*
 * Finds MPEG audio frames in a byte stream fed in pieces of any size. Four bytes are gathered and
 * checked as a header; a good header gives the frame length, the rest of that frame is skipped
 * unread, and the next header is expected right after it. A bad header slides the window by one
 * byte and marks sync as lost. start_pes records a pending time stamp with the byte position where
 * it applies, and the first frame starting at or after that position takes it.
 */
#include "app_core/stream_check/mpeg_audio_frames.h"

#include <algorithm>

namespace vaskel {

std::optional<MpegAudioHeader> parse_mpeg_audio_header(const std::uint8_t *b)
{
    // Needs four readable bytes. The sync pattern is 0xFF followed by a byte whose top three bits
    // are set.
    if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
        return std::nullopt;
    const int version_bits = (b[1] >> 3) & 3;
    const int layer_bits = (b[1] >> 1) & 3;
    const int bitrate_index = b[2] >> 4;
    const int rate_index = (b[2] >> 2) & 3;
    // Reserved version, reserved layer, bitrate index 15 and rate index 3 are refused; index 0,
    // the free format, passes.
    if (version_bits == 1 || layer_bits == 0 || bitrate_index == 15 || rate_index == 3)
        return std::nullopt;

    MpegAudioHeader h;
    // Version bits 3 mean MPEG-1, 2 mean MPEG-2 and 0 mean MPEG-2.5.
    h.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
    h.layer = 4 - layer_bits;
    const bool padding = (b[2] >> 1) & 1;
    h.mode = b[3] >> 6;

    static const int kRates[3] = {44100, 48000, 32000};
    // MPEG-2 halves the rates and MPEG-2.5 quarters them, so 48000 becomes 24000 or 12000.
    h.sample_rate = kRates[rate_index] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);

    static const int kBitrates[2][3][15] = {
        // MPEG-1: layers I, II, III
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        // MPEG-2 and 2.5: layers I, II, III
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    const bool lsf = h.version != 1;
    h.bitrate_kbps = kBitrates[lsf ? 1 : 0][h.layer - 1][bitrate_index];

    if (h.layer == 1)
        h.samples = 384;
    else if (h.layer == 3 && lsf)
        h.samples = 576;
    else
        h.samples = 1152;

    if (h.bitrate_kbps > 0) {
        const int bytes_per_sample_slot = h.samples / 8;  // 48, 144 or 72
        if (h.layer == 1)
            h.frame_size = (12 * h.bitrate_kbps * 1000 / h.sample_rate + (padding ? 1 : 0)) * 4;
        else
            h.frame_size =
                bytes_per_sample_slot * h.bitrate_kbps * 1000 / h.sample_rate + (padding ? 1 : 0);
    }
    return h;
}

void MpegAudioFrameParser::start_pes(std::optional<std::int64_t> pts)
{
    pending_pts_ = pts;
    pending_position_ = position_;
}

void MpegAudioFrameParser::feed(const std::uint8_t *data, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        if (skip_ > 0) {
            // A skip can span several feeds; the step stops at the end of this piece and the rest
            // is left in skip_.
            const auto step = std::size_t(std::min<std::int64_t>(skip_, std::int64_t(size - i)));
            i += step;
            position_ += std::int64_t(step);
            skip_ -= std::int64_t(step);
            continue;
        }
        head_[head_length_++] = data[i++];
        ++position_;
        if (head_length_ < 4)
            continue;
        const std::optional<MpegAudioHeader> header = parse_mpeg_audio_header(head_);
        // A free format header has frame size 0 and is treated as no frame, since its length is
        // unknown.
        if (!header || header->frame_size < 4) {
            // Not a frame here: slide by one byte and count the loss once.
            if (in_sync_)
                ++lost_sync_;
            in_sync_ = false;
            std::copy(head_ + 1, head_ + 4, head_);
            head_length_ = 3;
            continue;
        }
        in_sync_ = true;
        head_length_ = 0;
        const std::int64_t frame_start = position_ - 4;
        MpegAudioFrame frame{*header, std::nullopt};
        // A time stamp goes only to a frame whose header begins inside its PES, not to one carried
        // over from the packet before.
        if (pending_pts_ && frame_start >= pending_position_) {
            frame.pts = pending_pts_;
            pending_pts_.reset();
        }
        skip_ = header->frame_size - 4;
        ++frames_;
        on_frame_(frame);
    }
}

}  // namespace vaskel
