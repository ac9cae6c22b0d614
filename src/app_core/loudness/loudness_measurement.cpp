#include "app_core/loudness/loudness_measurement.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vaskel {

namespace {

// The meter's gate: blocks quieter than this never count, and a stream with none
// above it reads exactly this.
constexpr double kAbsoluteGate = -70.0;

// "-23.4", "0.0", "-inf" or "inf" as printed after "I:" or "Peak:".
std::optional<double> level_value(const QString &text)
{
    if (text == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    if (text == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

bool LoudnessMeasurement::silent() const
{
    return integrated <= kAbsoluteGate;
}

QStringList loudness_measurement_command(const QString &encoder, const QString &input)
{
    // The per-block lines of the meter go to the verbose level, so only the summary is
    // printed; no progress reports either.
    return {encoder,
            "-y",
            "-hide_banner",
            "-nostats",
            "-i",
            input,
            "-map",
            "0:a:0",
            "-af",
            "aformat=sample_rates=48000:channel_layouts=stereo,"
            "ebur128=peak=true:framelog=verbose",
            "-f",
            "null",
            "-"};
}

void LoudnessSummaryReader::read_line(const QString &line)
{
    // The summary closes the run:
    //   [Parsed_ebur128_1 @ 0x...] Summary:
    //     Integrated loudness:
    //       I:         -23.0 LUFS
    //     ...
    //     True peak:
    //       Peak:       -1.2 dBFS
    static const QRegularExpression integrated(
        QStringLiteral("^I:\\s+(-?(?:inf|\\d+(?:\\.\\d+)?)) LUFS$"));
    static const QRegularExpression peak(
        QStringLiteral("^Peak:\\s+(-?(?:inf|\\d+(?:\\.\\d+)?)) dBFS$"));
    const QString text = line.trimmed();
    if (text.endsWith(QLatin1String("] Summary:"))) {
        in_summary_ = true;
        integrated_.reset();
        true_peak_.reset();
        return;
    }
    if (!in_summary_)
        return;
    if (const QRegularExpressionMatch m = integrated.match(text); m.hasMatch())
        integrated_ = level_value(m.captured(1));
    else if (const QRegularExpressionMatch m = peak.match(text); m.hasMatch())
        true_peak_ = level_value(m.captured(1));
}

std::optional<LoudnessMeasurement> LoudnessSummaryReader::result() const
{
    if (!integrated_ || !true_peak_ || !std::isfinite(*integrated_))
        return std::nullopt;
    return LoudnessMeasurement{*integrated_, *true_peak_};
}

}  // namespace vaskel
