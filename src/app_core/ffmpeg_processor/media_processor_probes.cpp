#include "app_core/encoder/encoder_program.h"
#include "app_core/ffmpeg_processor/media_processor.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

namespace vaskel {

namespace {

constexpr int duration_probe_limit_ms = 5000;
// Reading the streams of a local file takes well under a second; the limit only
// keeps a file that never answers from holding the job.
constexpr int stream_probe_limit_ms = 30000;
// The stream list comes first and is short; a flood of diagnostics is not kept.
constexpr int stream_probe_text_limit = 1 << 20;

// Whole seconds of the first "Duration: HH:MM:SS.f" in the text. The fraction is
// dropped, never rounded: 00:00:59.99 is 59 seconds.
std::optional<double> whole_seconds_of_duration(const QString &text)
{
    static const QRegularExpression marker(
        QStringLiteral("Duration: ([0-9]{2}):([0-9]{2}):([0-9]{2})\\.[0-9]+"));
    const QRegularExpressionMatch match = marker.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt() * 3600.0 + match.captured(2).toInt() * 60.0
           + match.captured(3).toInt();
}

}  // namespace

bool has_audio_stream_line(const QString &diagnostics)
{
    // "  Stream #0:1[0x2](und): Audio: aac ..." : the encoder's own description of a
    // stream, never a file name or a metadata text that happens to hold "Audio:".
    static const QRegularExpression stream_line(
        QStringLiteral("^[ \\t]*Stream #\\d+:\\d+(\\[[^\\]\\n]*\\])?(\\([^)\\n]*\\))?: Audio:"),
        QRegularExpression::MultilineOption);
    return stream_line.match(diagnostics).hasMatch();
}

std::optional<double> MediaProcessor::get_media_duration(const QString &filepath)
{
    if (is_image_path(filepath))
        return std::nullopt;
    // Only a regular file is asked about, by its absolute path: nothing else can be
    // read as an option or a network address, and a FIFO cannot hold the window.
    const QFileInfo file(filepath);
    if (!file.isFile())
        return std::nullopt;
    try {
        // run_captured kills and reaps a probe that outlives its limit, so a stuck
        // encoder leaves neither a zombie nor an orphan behind.
        const std::optional<CapturedRun> run =
            run_captured({locate_encoder(), QStringLiteral("-i"), file.absoluteFilePath()},
                         duration_probe_limit_ms, ChildKind::DurationProbe);
        if (!run)
            return std::nullopt;
        return whole_seconds_of_duration(QString::fromUtf8(run->standard_error));
    } catch (...) {
        return std::nullopt;
    }
}

MediaProcessor::StreamFacts MediaProcessor::probe_streams(const QString &filepath, ChildSlot *slot)
{
    StreamFacts facts;
    try {
        const QStringList args{locate_encoder(), QStringLiteral("-hide_banner"),
                               QStringLiteral("-i"), filepath};
        EncoderProcess probe;
        if (slot) {
            if (!slot->start(probe, args, ChildOutput::ErrorOnly))
                return facts;  // the job was stopped
        } else {
            probe.start(args, ChildOutput::ErrorOnly);
        }
        const auto withdraw = qScopeGuard([&] {
            if (slot)
                slot->withdraw(probe);
        });
        probe.set_time_limit(stream_probe_limit_ms);
        const QByteArray diagnostics = probe.read_all(stream_probe_text_limit);
        probe.wait();
        if (probe.timed_out())
            return facts;
        const QString text = QString::fromUtf8(diagnostics);
        facts.has_audio = has_audio_stream_line(text);
        facts.video_colour = video_colour_from_diagnostics(text).value_or(VideoColour());
    } catch (...) {
    }
    return facts;
}

bool MediaProcessor::has_audio(const QString &filepath, ChildSlot *slot)
{
    return probe_streams(filepath, slot).has_audio;
}

}  // namespace vaskel
