#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace vaskel {

// Something that happened at a byte of the stream and is judged by when it arrived.
struct TimedEvent {
    std::int64_t offset = 0;  // file offset of the packet
    int kind = 0;             // the owner's meaning
    int pid = 0;
    std::int64_t value = 0;
};

// The clock of a transport stream as the PCRs of its programme give it. It measures
// the PCRs themselves (spacing, jumps, accuracy, the rate they imply) and tells the
// arrival time of any byte by interpolating between the PCRs around it, so events are
// handed back once the next PCR is in. Memory stays bounded: a second of PCRs for the
// accuracy fit and the events since the last PCR.
class PcrTimeline {
public:
    // `time` is in 27 MHz ticks on the PCR's own scale, unwrapped.
    using EventSink = std::function<void(const TimedEvent &, std::int64_t time)>;
    explicit PcrTimeline(EventSink sink) : sink_(std::move(sink)) {}

    void add_event(const TimedEvent &event);
    void add_pcr(std::int64_t offset, std::int64_t pcr, bool discontinuity_indicator);
    // Resolves the events still waiting, by the rate of the last PCRs.
    void finish();

    struct Figures {
        std::int64_t pcrs = 0;
        double max_interval = 0;  // seconds between consecutive PCRs
        std::int64_t intervals_over_limit = 0;
        std::int64_t jumps_without_indicator = 0;  // outside 0..100 ms, indicator not set
        std::int64_t signalled_discontinuities = 0;
        double max_deviation = 0;  // seconds from the constant-rate line (absolute)
        std::int64_t accuracy_samples = 0;
        std::int64_t deviations_over_limit = 0;
        double rate_bytes = 0;  // bytes and seconds between PCRs, summed
        double rate_seconds = 0;
        std::int64_t rate_windows = 0;  // whole 1-s windows
        double min_window_rate = 0;     // bit/s
        double max_window_rate = 0;
        std::int64_t dropped_events = 0;  // events that no PCR could time

        std::optional<double> mux_rate() const
        {
            if (rate_seconds <= 0)
                return std::nullopt;
            return rate_bytes * 8 / rate_seconds;
        }
    };
    const Figures &figures() const { return figures_; }

    // Limits used while measuring.
    static constexpr double kIntervalLimit = 0.040;
    static constexpr double kJumpLimit = 0.100;
    static constexpr double kAccuracyLimit = 500e-9;
    static constexpr double kRateWindow = 1.0;

private:
    struct Sample {
        std::int64_t offset;
        std::int64_t time;  // 27 MHz, unwrapped
        bool evaluated;
    };
    void resolve_between(const Sample &before, const Sample &after);
    void resolve_from(const Sample &anchor, double bytes_per_tick, std::int64_t up_to_offset,
                      bool all);
    void judge_accuracy(bool segment_ends);
    void judge_sample(std::size_t index);

    EventSink sink_;
    Figures figures_;
    std::deque<TimedEvent> pending_;
    std::optional<Sample> last_;
    std::optional<Sample> first_;  // the first PCR, until a rate is known
    double bytes_per_tick_ = 0;    // of the last regular interval
    std::int64_t wrap_base_ = 0;   // unwrapping of the 33-bit base
    std::int64_t last_raw_ = -1;
    std::deque<Sample> window_;  // PCRs of the current timebase for the accuracy fit
    std::optional<Sample> rate_window_start_;
};

}  // namespace vaskel
