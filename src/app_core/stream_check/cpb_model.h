#pragma once

#include "app_core/stream_check/h264_access_units.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace vaskel {

// What the coded picture buffer of a constant-rate H.264 decoder went through.
struct BufferModelResult {
    bool evaluated = false;             // false when no unit carried a buffering period delay
    std::int64_t units = 0;             // units the model took in (from the first delay on)
    std::uint32_t initial_delay = 0;    // 90 kHz ticks, of the unit the model starts at
    double min_fullness = 0;            // percent of the buffer, just after a removal (the
                                        // drain once the last bit is in does not count)
    double max_fullness = 0;            // percent of the buffer, just before a removal
    std::int64_t underflows = 0;        // units not wholly in the buffer at their decoding time
    std::int64_t overflows = 0;         // removals before which the buffer held more than its size
    std::int64_t first_violation = -1;  // index of the first such unit among those given

    bool within_buffer() const { return evaluated && underflows == 0 && overflows == 0; }
};

// A leaky bucket fed at a constant rate from the first bit of the unit that carries
// the first buffering period delay: that unit leaves the buffer after its delay, and
// each later one at the same time plus its decoding time distance. Bits stop arriving
// when the stream ends. Units are taken one at a time, so memory stays bounded by the
// buffer's span whatever the stream's length.
class CpbModel {
public:
    CpbModel(double bit_rate, double buffer_bits);

    void add(const AccessUnit &unit);
    BufferModelResult finish();

private:
    struct Removal {
        double time;          // seconds after the first bit arrived
        double bits_before;   // bits of the units before this one
        double bits_through;  // bits up to and including this one
        std::int64_t index;
    };
    void evaluate(const Removal &removal, double arrived, bool draining);

    double bit_rate_;
    double buffer_bits_;
    BufferModelResult result_;
    std::int64_t index_ = 0;
    bool started_ = false;
    std::int64_t first_dts_ = 0;
    double first_removal_ = 0;
    double bits_ = 0;
    std::deque<Removal> pending_;
};

// The same model over a whole list of units.
BufferModelResult simulate_cpb(const std::vector<AccessUnit> &units, double bit_rate,
                               double buffer_bits);

}  // namespace vaskel
