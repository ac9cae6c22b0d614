#include "app_core/stream_check/cpb_model.h"

#include <algorithm>

namespace vaskel {

namespace {

// A removal is judged once the bits that arrive up to its time are all known, which
// is at most one buffer ahead; this bound only matters for a stream that breaks it.
constexpr std::size_t kMaxPending = 1 << 16;

}  // namespace

CpbModel::CpbModel(double bit_rate, double buffer_bits)
    : bit_rate_(bit_rate), buffer_bits_(buffer_bits)
{
}

void CpbModel::add(const AccessUnit &unit)
{
    const std::int64_t index = index_++;
    if (!started_) {
        if (!unit.initial_cpb_removal_delay)
            return;
        started_ = true;
        first_dts_ = unit.dts;
        first_removal_ = *unit.initial_cpb_removal_delay / 90000.0;
        result_.evaluated = true;
        result_.initial_delay = *unit.initial_cpb_removal_delay;
        result_.min_fullness = 1e300;
        result_.max_fullness = -1e300;
    }
    ++result_.units;
    const double bits = double(unit.size_bytes) * 8;
    const Removal removal{first_removal_ + double(unit.dts - first_dts_) / 90000.0, bits_,
                          bits_ + bits, index};
    bits_ += bits;
    pending_.push_back(removal);
    // Judge every removal whose arrivals are complete.
    while (!pending_.empty()
           && (pending_.front().time * bit_rate_ <= bits_ || pending_.size() > kMaxPending)) {
        evaluate(pending_.front(), pending_.front().time * bit_rate_, false);
        pending_.pop_front();
    }
}

BufferModelResult CpbModel::finish()
{
    // After the last bit has arrived the buffer only drains: those removals cannot
    // underflow, and the emptying at the end says nothing of the stream's fullness.
    for (const Removal &removal : pending_) {
        const double arrived = removal.time * bit_rate_;
        evaluate(removal, std::min(arrived, bits_), arrived > bits_);
    }
    pending_.clear();
    if (!result_.evaluated) {
        result_.min_fullness = 0;
        result_.max_fullness = 0;
    }
    return result_;
}

void CpbModel::evaluate(const Removal &removal, double arrived, bool draining)
{
    const double after = arrived - removal.bits_through;
    const double before = arrived - removal.bits_before;
    if (!draining || result_.min_fullness > 1e299)
        result_.min_fullness = std::min(result_.min_fullness, 100.0 * after / buffer_bits_);
    result_.max_fullness = std::max(result_.max_fullness, 100.0 * before / buffer_bits_);
    // One bit of slack for the times in floating point; sizes come in whole bytes, so
    // it hides nothing real, while x264 with vbv-init=1 fills the buffer exactly.
    const bool underflow = after < -1;
    const bool overflow = before > buffer_bits_ + 1;
    if (underflow)
        ++result_.underflows;
    if (overflow)
        ++result_.overflows;
    if ((underflow || overflow) && result_.first_violation < 0)
        result_.first_violation = removal.index;
}

BufferModelResult simulate_cpb(const std::vector<AccessUnit> &units, double bit_rate,
                               double buffer_bits)
{
    CpbModel model(bit_rate, buffer_bits);
    for (const AccessUnit &unit : units)
        model.add(unit);
    return model.finish();
}

}  // namespace vaskel
