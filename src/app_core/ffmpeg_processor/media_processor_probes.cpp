#include "app_core/encoder/encoder_program.h"
#include "app_core/ffmpeg_processor/media_processor.h"

#include <QRegularExpression>

namespace vaskel {

namespace {

constexpr int duration_probe_limit_ms = 5000;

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

std::optional<double> MediaProcessor::get_media_duration(const QString &filepath)
{
    if (is_image_path(filepath))
        return std::nullopt;
    try {
        // run_captured kills and reaps a probe that outlives its limit, so a stuck
        // encoder leaves neither a zombie nor an orphan behind.
        const std::optional<CapturedRun> run =
            run_captured({locate_encoder(), QStringLiteral("-i"), filepath},
                         duration_probe_limit_ms, ChildKind::DurationProbe);
        if (!run)
            return std::nullopt;
        return whole_seconds_of_duration(QString::fromUtf8(run->standard_error));
    } catch (...) {
        return std::nullopt;
    }
}

MediaProcessor::StreamFacts MediaProcessor::probe_streams(const QString &filepath)
{
    StreamFacts facts;
    try {
        const std::optional<QByteArray> diagnostics = run_capturing_stderr(
            {locate_encoder(), QStringLiteral("-hide_banner"), QStringLiteral("-i"), filepath});
        if (!diagnostics)
            return facts;
        const QString text = QString::fromUtf8(*diagnostics);
        facts.has_audio = text.contains(QStringLiteral("Audio:"));
        facts.video_colour = video_colour_from_diagnostics(text).value_or(VideoColour());
    } catch (...) {
    }
    return facts;
}

bool MediaProcessor::has_audio(const QString &filepath)
{
    return probe_streams(filepath).has_audio;
}

}  // namespace vaskel
