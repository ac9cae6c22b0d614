/*
 * Measures loudness through a child runner supplied by the caller and formats the outcome as one
 * Spanish log line. measure_loudness feeds every output line of the measurement command to a
 * LoudnessSummaryReader and takes its result only when the command exits with status 0.
 */
#include "app_core/jobs/loudness_step.h"

#include "app_core/loudness/loudness_gain.h"

#include <QLocale>

#include <cmath>

namespace vaskel {

namespace {

// "-23,1": one decimal with the Spanish comma.
QString decibels(double value)
{
    // A non-finite value is written as -inf or inf instead of being formatted by the locale; NaN,
    // not being below zero, prints as inf.
    if (!std::isfinite(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(value, 'f', 1);
}

QString level_and_peak(const LoudnessMeasurement &m)
{
    return QStringLiteral("%1 LUFS (pico %2 dBTP)")
        .arg(decibels(m.integrated), decibels(m.true_peak));
}

}  // namespace

std::optional<LoudnessMeasurement> measure_loudness(const ChildRunner &run, const QString &encoder,
                                                    const QString &input)
{
    LoudnessSummaryReader reader;
    const int status = run(loudness_measurement_command(encoder, input),
                           [&reader](const QString &line) { reader.read_line(line); });
    if (status != 0)
        return std::nullopt;
    return reader.result();
}

QString loudness_log_line(const std::optional<LoudnessMeasurement> &measured,
                          const LoudnessTarget &target,
                          const std::optional<LoudnessMeasurement> &result)
{
    if (!measured)
        return QStringLiteral("-> Sonoridad: no se pudo medir; se deja como está.");
    if (measured->silent())
        return QStringLiteral("-> Sonoridad: sin sonido medible; se deja como está.");
    const double gain = loudness_gain_db(*measured, target);
    QString line = QStringLiteral("-> Sonoridad: medida %1; ganancia %2%3 dB hacia %4 LUFS")
                       .arg(level_and_peak(*measured), gain >= 0 ? QStringLiteral("+") : QString(),
                            decibels(gain), decibels(target.integrated));
    if (result)
        line += QStringLiteral("; resultado %1").arg(level_and_peak(*result));
    return line + QLatin1Char('.');
}

}  // namespace vaskel
