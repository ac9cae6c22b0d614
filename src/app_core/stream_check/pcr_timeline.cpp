/*
 * Places events, given by byte offset, on a 27 MHz clock built from PCRs. Events wait in a queue
 * until a PCR after them arrives, and each is then timed by linear interpolation between the PCRs
 * on either side of it. Where no such pair exists (before the first PCR, across a jump, at finish)
 * the last known bytes-per-tick rate extrapolates from one PCR. Along the way it counts
 * discontinuities and long intervals, measures bitrate over windows, and checks how far each PCR
 * lies from a line fitted to its neighbours. The queue is resolved from its front, so events are
 * expected in rising offset order.
 */
#include "app_core/stream_check/pcr_timeline.h"

#include <algorithm>
#include <cmath>

namespace vaskel {

namespace {

constexpr double kTicksPerSecond = 27e6;
// The PCR base has 33 bits of 90 kHz units, and 300 of these ticks make one, so the range is 2^33
// * 300 ticks.
constexpr std::int64_t kPcrWrap = (std::int64_t(1) << 33) * 300;
// Events wait for the next PCR; a stream that stops carrying PCRs has the older ones
// timed by the last rate instead of holding them all.
constexpr std::size_t kMaxPendingEvents = 1 << 16;
// Each PCR is judged against the line fitted to the PCRs within this distance of it.
constexpr double kFitHalfWindow = 0.5;

}  // namespace

void PcrTimeline::add_event(const TimedEvent &event)
{
    // When the queue is full, the oldest event is timed now from the last PCR at the last rate, or
    // counted as dropped while no rate is known.
    if (pending_.size() >= kMaxPendingEvents) {
        const TimedEvent &oldest = pending_.front();
        if (last_ && bytes_per_tick_ > 0)
            sink_(oldest,
                  last_->time + std::llround((oldest.offset - last_->offset) / bytes_per_tick_));
        else
            ++figures_.dropped_events;
        pending_.pop_front();
    }
    pending_.push_back(event);
}

void PcrTimeline::add_pcr(std::int64_t offset, std::int64_t pcr, bool discontinuity_indicator)
{
    // A fall of more than half the range is taken as a wrap and adds one range to the base; a rise
    // of more than half takes one range back off.
    if (last_raw_ >= 0 && pcr < last_raw_ - kPcrWrap / 2)
        wrap_base_ += kPcrWrap;
    else if (last_raw_ >= 0 && pcr > last_raw_ + kPcrWrap / 2)
        wrap_base_ -= kPcrWrap;
    last_raw_ = pcr;
    const Sample current{offset, wrap_base_ + pcr, false};
    ++figures_.pcrs;

    // The first PCR anchors the fit window, the rate window and first_, which holds back earlier
    // events until a rate is known.
    if (!last_) {
        last_ = current;
        first_ = current;
        window_.push_back(current);
        rate_window_start_ = current;
        return;
    }

    const Sample previous = *last_;
    const std::int64_t ticks = current.time - previous.time;
    const auto bytes = double(current.offset - previous.offset);
    const double seconds = double(ticks) / kTicksPerSecond;
    // A signalled discontinuity, a time that does not advance, or a gap longer than kJumpLimit
    // starts a new timebase.
    const bool jump = discontinuity_indicator || ticks <= 0 || seconds > kJumpLimit;
    if (discontinuity_indicator)
        ++figures_.signalled_discontinuities;
    else if (jump)
        ++figures_.jumps_without_indicator;

    // Across a jump the PCR values say nothing of the time between them; the bytes at
    // the last known rate do.
    double interval = seconds;
    if (jump)
        interval = bytes_per_tick_ > 0 ? bytes / bytes_per_tick_ / kTicksPerSecond : 0;
    figures_.max_interval = std::max(figures_.max_interval, interval);
    if (interval > kIntervalLimit)
        ++figures_.intervals_over_limit;

    if (!jump) {
        bytes_per_tick_ = bytes / double(ticks);
        figures_.rate_bytes += bytes;
        figures_.rate_seconds += seconds;
        // The first good interval gives the first rate, which times events from before the first
        // PCR by extrapolating backwards from it.
        if (first_) {
            resolve_from(*first_, bytes_per_tick_, first_->offset, false);
            first_.reset();
        }
        resolve_between(previous, current);

        const double window_seconds =
            double(current.time - rate_window_start_->time) / kTicksPerSecond;
        if (window_seconds >= kRateWindow) {
            // Bits per second over the window: 1,000,000 bytes in 2 s give 4,000,000.
            const double rate =
                double(current.offset - rate_window_start_->offset) * 8 / window_seconds;
            if (figures_.rate_windows == 0) {
                figures_.min_window_rate = rate;
                figures_.max_window_rate = rate;
            } else {
                figures_.min_window_rate = std::min(figures_.min_window_rate, rate);
                figures_.max_window_rate = std::max(figures_.max_window_rate, rate);
            }
            ++figures_.rate_windows;
            rate_window_start_ = current;
        }
        window_.push_back(current);
        judge_accuracy(false);
    } else {
        // A new timebase: what arrived before this PCR is timed by the old one.
        if (bytes_per_tick_ > 0)
            resolve_from(previous, bytes_per_tick_, current.offset, false);
        judge_accuracy(true);
        window_.clear();
        window_.push_back(current);
        rate_window_start_ = current;
        // Before any good interval no rate exists, so the anchor for the held-back early events
        // moves to the new timebase.
        if (first_)
            first_ = current;
    }
    last_ = current;
}

void PcrTimeline::finish()
{
    // All waiting events are extrapolated past the last PCR; without a rate they are counted as
    // dropped instead.
    if (last_ && bytes_per_tick_ > 0)
        resolve_from(*last_, bytes_per_tick_, 0, true);
    figures_.dropped_events += std::int64_t(pending_.size());
    pending_.clear();
    if (!window_.empty())
        judge_accuracy(true);
    window_.clear();
}

void PcrTimeline::resolve_between(const Sample &before, const Sample &after)
{
    const double bytes_per_tick =
        double(after.offset - before.offset) / double(after.time - before.time);
    // Takes events up to and including the later PCR's offset, with time growing linearly with
    // bytes between the two PCRs.
    while (!pending_.empty() && pending_.front().offset <= after.offset) {
        const TimedEvent &event = pending_.front();
        sink_(event, before.time + std::llround((event.offset - before.offset) / bytes_per_tick));
        pending_.pop_front();
    }
}

void PcrTimeline::resolve_from(const Sample &anchor, double bytes_per_tick,
                               std::int64_t up_to_offset, bool all)
{
    // With all set the offset bound is ignored; otherwise only events strictly before up_to_offset
    // are timed.
    while (!pending_.empty() && (all || pending_.front().offset < up_to_offset)) {
        const TimedEvent &event = pending_.front();
        sink_(event, anchor.time + std::llround((event.offset - anchor.offset) / bytes_per_tick));
        pending_.pop_front();
    }
}

void PcrTimeline::judge_accuracy(bool segment_ends)
{
    // A PCR is judged once the window holds PCRs half a second past it, or at once when its
    // segment ends.
    const std::int64_t half = std::llround(kFitHalfWindow * kTicksPerSecond);
    const std::int64_t newest = window_.back().time;
    std::size_t next = 0;
    while (next < window_.size() && window_[next].evaluated)
        ++next;
    for (; next < window_.size(); ++next) {
        if (!segment_ends && window_[next].time + half > newest)
            break;
        judge_sample(next);
        window_[next].evaluated = true;
    }
    // Keep only what the PCRs still to be judged need.
    const std::int64_t keep_from = (next < window_.size() ? window_[next].time : newest) - half;
    while (!window_.empty() && window_.front().evaluated && window_.front().time < keep_from)
        window_.pop_front();
}

void PcrTimeline::judge_sample(std::size_t index)
{
    const std::int64_t half = std::llround(kFitHalfWindow * kTicksPerSecond);
    const Sample &centre = window_[index];
    // Least squares line of time over byte offset, in coordinates centred on the
    // mean so that nanoseconds survive in a double.
    double n = 0, mean_x = 0, mean_y = 0;
    for (const Sample &s : window_) {
        if (std::llabs(s.time - centre.time) > half)
            continue;
        n += 1;
        mean_x += double(s.offset - centre.offset);
        mean_y += double(s.time - centre.time);
    }
    // Fewer than three points, or points with no spread in offset, leave the PCR unjudged.
    if (n < 3)
        return;
    mean_x /= n;
    mean_y /= n;
    double sxx = 0, sxy = 0;
    for (const Sample &s : window_) {
        if (std::llabs(s.time - centre.time) > half)
            continue;
        const double dx = double(s.offset - centre.offset) - mean_x;
        const double dy = double(s.time - centre.time) - mean_y;
        sxx += dx * dx;
        sxy += dx * dy;
    }
    if (sxx <= 0)
        return;
    const double slope = sxy / sxx;
    // The fitted time at the judged PCR's own offset (x = 0); its distance in seconds from that
    // PCR's actual time (y = 0) is the deviation.
    const double predicted = mean_y + slope * (0 - mean_x);
    const double deviation = std::fabs(0 - predicted) / kTicksPerSecond;
    ++figures_.accuracy_samples;
    figures_.max_deviation = std::max(figures_.max_deviation, deviation);
    if (deviation > kAccuracyLimit)
        ++figures_.deviations_over_limit;
}

}  // namespace vaskel
