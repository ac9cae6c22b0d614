#include "app_core/ffmpeg_processor/repeatable_gop.h"

#include "app_core/ffmpeg_processor/broadcast_profile.h"
#include "app_core/stream_check/cpb_model.h"
#include "app_core/stream_check/stream_checker.h"
#include "app_core/stream_check/video_access_units.h"

#include <cmath>

namespace vaskel {

namespace {

// The access unit delimiter that the transport stream muxer writes before every
// picture the encoder gives it without one: a 4-byte start code, the NAL header and
// the picture type.
constexpr int kDelimiterBytes = 6;

constexpr double kTicksPerSecond = 90000;

}  // namespace

std::vector<Gop> split_into_gops(const std::vector<AccessUnit> &units)
{
    std::vector<Gop> gops;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const AccessUnit &unit = units[i];
        if (unit.key) {
            gops.push_back(Gop{i, 0, 0, unit.initial_cpb_removal_delay});
        } else if (gops.empty()) {
            continue;
        }
        ++gops.back().count;
        gops.back().bytes += unit.size_bytes;
    }
    return gops;
}

SteadyGop steady_gop()
{
    const StreamTargets targets = broadcast_targets();
    SteadyGop steady;
    steady.pictures = broadcast_profile::frames_per_gop();
    steady.bit_rate = targets.video_bit_rate;
    steady.buffer_bits = targets.video_buffer_bits;
    const double seconds = double(steady.pictures) / broadcast_profile::frames_per_second;
    steady.bytes = std::llround(steady.bit_rate * seconds / 8)
                   + std::int64_t(kDelimiterBytes) * steady.pictures;
    steady.full_buffer_delay =
        std::uint32_t(std::llround(steady.buffer_bits / steady.bit_rate * kTicksPerSecond));
    return steady;
}

QString gop_repeat_refusal(const std::vector<AccessUnit> &units, const std::vector<Gop> &gops,
                           std::size_t index, const SteadyGop &steady)
{
    if (index >= gops.size())
        return QStringLiteral("the stream has no group %1").arg(index);
    const Gop &gop = gops[index];
    // A group that starts less than full brings too little into the buffer at every
    // repetition; one whose size differs from the rate's worth of its time drifts the
    // buffer by the difference each time.
    if (!gop.initial_delay || *gop.initial_delay != steady.full_buffer_delay)
        return QStringLiteral("group %1 starts with a delay of %2 ticks, not a full buffer's %3")
            .arg(index)
            .arg(gop.initial_delay ? qint64(*gop.initial_delay) : -1)
            .arg(steady.full_buffer_delay);
    if (int(gop.count) != steady.pictures || gop.bytes != steady.bytes)
        return QStringLiteral("group %1 holds %2 pictures in %3 bytes, not %4 in %5")
            .arg(index)
            .arg(gop.count)
            .arg(gop.bytes)
            .arg(steady.pictures)
            .arg(steady.bytes);
    // The encoder ends a stream by draining its buffer, and the last group can still
    // read as full at its start.
    if (index + 1 < gops.size() && gops[index + 1].initial_delay != gop.initial_delay)
        return QStringLiteral("the group after group %1 does not start as full as it").arg(index);

    // With a full start and the steady size, each repetition starts where the one before
    // did, so the model over a few repetitions is the model over any number of them. The
    // model counts a removal only while bits still arrive, so the copies go on past the
    // start-up delay of the last one that is judged.
    const std::int64_t gop_ticks =
        std::llround(gop.count * kTicksPerSecond / broadcast_profile::frames_per_second);
    const int copies = 2 + int(std::ceil(double(*gop.initial_delay) / double(gop_ticks)));
    std::vector<AccessUnit> repeated;
    repeated.reserve(gop.count * copies);
    for (int c = 0; c < copies; ++c) {
        for (std::size_t i = gop.first; i < gop.first + gop.count; ++i) {
            AccessUnit unit = units[i];
            unit.pts += c * gop_ticks;
            unit.dts += c * gop_ticks;
            repeated.push_back(unit);
        }
    }
    const BufferModelResult model = simulate_cpb(repeated, steady.bit_rate, steady.buffer_bits);
    if (!model.within_buffer())
        return QStringLiteral("repeating group %1 takes the buffer to %2..%3 %")
            .arg(index)
            .arg(model.min_fullness, 0, 'f', 1)
            .arg(model.max_fullness, 0, 'f', 1);
    return QString();
}

RepeatableGops judge_gops(const QString &ts_path)
{
    RepeatableGops verdict;
    const VideoAccessUnits read = read_video_access_units(ts_path);
    if (!read.error.isEmpty() || read.units.empty()) {
        verdict.error = read.error.isEmpty() ? QStringLiteral("no H.264 pictures") : read.error;
        return verdict;
    }
    const std::vector<Gop> gops = split_into_gops(read.units);
    const SteadyGop steady = steady_gop();
    for (std::size_t i = 0; i < gops.size(); ++i)
        verdict.refusals.push_back(gop_repeat_refusal(read.units, gops, i, steady));
    return verdict;
}

}  // namespace vaskel
