#pragma once

#include "app_core/stream_check/stream_report.h"
#include "app_core/stream_check/ts_file_reader.h"

namespace vaskel {

// What a stream for the modulator must be.
struct StreamTargets {
    double mux_rate = 0;               // bit/s
    double mux_rate_tolerance = 0;     // relative, over the whole file
    double window_rate_tolerance = 0;  // relative, in each 1-s window
    int profile_idc = 0;
    int level_idc = 0;
    int width = 0;
    int height = 0;
    double frame_rate = 0;
    int chroma_format_idc = 0;
    int sample_rate = 0;
    int channels = 0;
    int audio_bitrate_kbps = 0;
    double video_bit_rate = 0;     // bit/s, rate of the buffer model
    double video_buffer_bits = 0;  // size of the buffer model
};

// The broadcast profile's figures, read from its argument blocks and filter chains:
// H.264 Main 4.0 1920x1080 30 fps 4:2:0 with an 8000 kbit/s rate and buffer, MPEG-1
// Layer II 48 kHz stereo 256 kbit/s, and a mux at a constant 10 Mbit/s (the check
// allows ±0.5 % overall and ±1 % in each second).
StreamTargets broadcast_targets();

// Checks a transport stream file in one pass, packet by packet, with memory that does
// not grow with the file: packet structure, tables, timing, rate, the profile of the
// streams and the H.264 buffer model. `keep_going` is polled between reads of a few
// megabytes; when it returns false the report comes back marked cancelled. A file that
// cannot be read, is not a transport stream or holds too little to be timed comes
// back with a file error and no checks.
StreamReport check_transport_stream(const QString &path, const KeepGoing &keep_going = {},
                                    const StreamTargets &targets = broadcast_targets());

}  // namespace vaskel
