/*
 * Derives the stream targets from the broadcast profile's option lists and filter chains, and runs
 * the whole-file check. check_transport_stream reads the file in batches, hands each packet to a
 * StreamInspector with its file offset, and remembers where the last batch ended. The read status
 * then decides the result. A finished read yields the inspector's report with all checks. Any
 * other status yields a bare report carrying only the cancel flag or a file error. A finished read
 * with no measurable mux rate is turned into a truncation error without checks.
 */
#include "app_core/stream_check/stream_checker.h"

#include "app_core/ffmpeg_processor/broadcast_profile.h"
#include "app_core/stream_check/stream_inspector.h"
#include "app_core/stream_check/ts_packet.h"

#include <QRegularExpression>

namespace vaskel {

namespace {

// Finds the first exact occurrence of the option and returns the item after it. An absent option,
// or one that is the last item, yields an empty string, which the numeric conversions below turn
// into 0.
QString value_after(const QStringList &block, const char *option)
{
    const int at = block.indexOf(QLatin1String(option));
    return at >= 0 && at + 1 < block.size() ? block.at(at + 1) : QString();
}

// "10M", "8000k", "48000" as numbers.
double with_unit(const QString &text)
{
    // Only a trailing upper-case M or lower-case k counts as a unit: "10M" gives 10000000 and
    // "8000k" gives 8000. Text that does not parse gives 0.
    if (text.endsWith(QLatin1Char('M')))
        return text.chopped(1).toDouble() * 1e6;
    if (text.endsWith(QLatin1Char('k')))
        return text.chopped(1).toDouble() * 1e3;
    return text.toDouble();
}

// Maps the three profile names to their H.264 profile_idc. Any other name gives 0.
int profile_idc_of(const QString &name)
{
    if (name == QLatin1String("baseline"))
        return 66;
    if (name == QLatin1String("main"))
        return 77;
    if (name == QLatin1String("high"))
        return 100;
    return 0;
}

// Returns the chosen capture group of the first match as an integer. No match, or a group that
// does not parse, gives 0.
int first_number(const QString &text, const QString &pattern, int group = 1)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(group).toInt() : 0;
}

}  // namespace

StreamTargets broadcast_targets()
{
    // The figures are read from the profile's own arguments, where they are written.
    const QStringList &video = broadcast_profile::video_settings();
    const QStringList &audio = broadcast_profile::audio_settings();
    const QStringList &transport = broadcast_profile::transport_settings();
    StreamTargets t;
    // For example, an option value of 10M gives 10000000 bit/s. If the option is missing, the
    // target rate is 0.
    t.mux_rate = with_unit(value_after(transport, "-muxrate"));
    t.mux_rate_tolerance = 0.005;
    t.window_rate_tolerance = 0.01;
    t.profile_idc = profile_idc_of(value_after(video, "-profile:v"));
    // A level written as 4.0 becomes level_idc 40. Rounding, rather than truncating, keeps a
    // product that lands a hair below the integer on the intended idc.
    t.level_idc = qRound(value_after(video, "-level").toDouble() * 10);
    // Both dimensions come from the same first pad=W:H match in the conversion chain, taken as
    // groups 1 and 2.
    t.width =
        first_number(broadcast_profile::convert_chain(), QStringLiteral("pad=(\\d+):(\\d+)"), 1);
    t.height =
        first_number(broadcast_profile::convert_chain(), QStringLiteral("pad=(\\d+):(\\d+)"), 2);
    t.frame_rate = first_number(broadcast_profile::frame_chain(), QStringLiteral("fps=(\\d+)"));
    // Only 4:2:0 is recognised: the target is idc 1 if the chain names yuv420p, and 0 otherwise.
    t.chroma_format_idc =
        broadcast_profile::frame_chain().contains(QLatin1String("yuv420p")) ? 1 : 0;
    t.sample_rate = value_after(audio, "-ar").toInt();
    t.channels = value_after(audio, "-ac").toInt();
    // An option value of 256k becomes 256000 and then 256 kbit/s.
    t.audio_bitrate_kbps = qRound(with_unit(value_after(audio, "-b:a")) / 1000);
    t.video_bit_rate = with_unit(value_after(video, "-b:v"));
    t.video_buffer_bits = with_unit(value_after(video, "-bufsize"));
    return t;
}

StreamReport check_transport_stream(const QString &path, const KeepGoing &keep_going,
                                    const StreamTargets &targets)
{
    inspection::StreamInspector inspector(targets);
    // Ends as the offset just past the last packet delivered. For example, a batch of 10 packets
    // at offset 1880 leaves 3760. It is handed to the inspector's finish.
    std::int64_t end_offset = 0;
    const TsReadResult read = read_ts_packets(
        path, keep_going, [&](const std::uint8_t *packets, std::size_t count, std::int64_t offset) {
            for (std::size_t i = 0; i < count; ++i)
                inspector.on_packet(packets + i * ts::kPacketSize,
                                    offset + std::int64_t(i) * ts::kPacketSize);
            end_offset = offset + std::int64_t(count) * ts::kPacketSize;
        });

    StreamReport report;
    using Status = TsReadResult::Status;
    // Only a finished read produces checks. The other statuses leave a default report with just
    // the cancel flag or the file error set.
    switch (read.status) {
    case Status::Cancelled:
        report.cancelled = true;
        break;
    case Status::Unreadable:
        report.error = StreamReport::FileError::Unreadable;
        break;
    case Status::Empty:
        report.error = StreamReport::FileError::Empty;
        break;
    case Status::NotTransportStream:
        report.error = StreamReport::FileError::NotTransportStream;
        break;
    case Status::Finished:
        inspector.finish(end_offset);
        report = inspector.report(read);
        break;
    }
    // Set after the switch, because in the Finished case the whole report was replaced by the
    // inspector's.
    report.error_message = read_error_message(read, path);
    if (read.status == Status::Finished && !report.facts.mux_rate) {
        // Fewer than two PCRs: a fragment, or no programme at all; nothing can be timed.
        report.error = StreamReport::FileError::Truncated;
        report.error_message =
            QStringLiteral("%1 no se puede comprobar: sus %2 paquetes no traen dos referencias "
                           "de reloj (PCR); está truncado o no es un flujo completo.")
                .arg(quoted_file_name(path))
                .arg(read.packets);
        // The checks are dropped so a truncated file, like the other file errors, comes back with
        // an error and no checks.
        report.checks.clear();
    }
    // The path is set last, because the report may have been replaced above.
    report.path = path;
    return report;
}

}  // namespace vaskel
