#pragma once

#include <QString>

// The H.264 buffer model (leaky bucket) of a transport stream's first video stream,
// as a receiver runs it: bits arrive at a constant rate from the first one on, the
// first access unit leaves the buffer after its buffering-period delay and every
// later one at that time plus its decoding-time distance from the first.
namespace buffermodel {

struct Result {
    bool read = false;         // packets and the first buffering period were found
    double initial_delay = 0;  // seconds, from the first buffering-period SEI
    int access_units = 0;
    double max_fullness = 0;     // share of the buffer just before a removal
    double min_fullness = 0;     // share of the buffer just after a removal
    int overflowing_units = 0;   // removals before which the buffer held more than its size
    int underflowing_units = 0;  // removals that found less than the whole unit
};

// Runs the model over `path` with the profile's rate and buffer size (8000 kbit/s,
// 8000 kbit). Access-unit sizes and decoding times come from ffprobe's packets, the
// first delay from the stream's buffering-period SEI read by ffmpeg's trace_headers.
Result run(const QString &path, double bit_rate = 8e6, double buffer_size = 8e6);

// "max 100.0 %, min 62.4 %, 0 over, 0 under, delay 1.000 s" for failure messages.
QString describe(const Result &result);

}  // namespace buffermodel
