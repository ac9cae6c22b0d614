/*
 * Maps each loudness norm to its target figures, its settings key and its label. The label's
 * figures are taken from the target, so the two always agree.
 */
#include "app_core/loudness/loudness_norm.h"

namespace vaskel {

std::optional<LoudnessTarget> loudness_target(LoudnessNorm norm)
{
    switch (norm) {
    case LoudnessNorm::Off:
        // Off, and any value outside the enumerators, fall through to no target.
        break;
    case LoudnessNorm::EbuR128:
        return LoudnessTarget{-23.0, -1.0};
    case LoudnessNorm::AtscA85:
        return LoudnessTarget{-24.0, -2.0};
    }
    return std::nullopt;
}

QString loudness_norm_key(LoudnessNorm norm)
{
    switch (norm) {
    case LoudnessNorm::Off:
        // Off, and any value outside the enumerators, fall through to "off".
        break;
    case LoudnessNorm::EbuR128:
        return QStringLiteral("r128");
    case LoudnessNorm::AtscA85:
        return QStringLiteral("a85");
    }
    return QStringLiteral("off");
}

std::optional<LoudnessNorm> loudness_norm_from_key(const QString &key)
{
    // Keys are compared exactly, so case matters; an unknown key gives no value.
    for (const LoudnessNorm norm :
         {LoudnessNorm::Off, LoudnessNorm::EbuR128, LoudnessNorm::AtscA85})
        if (key == loudness_norm_key(norm))
            return norm;
    return std::nullopt;
}

namespace {

// "−23": whole decibels with a true minus sign, as printed norms write them.
QString level_text(double value)
{
    // The value is rounded to whole decibels, e.g. -23.0 becomes "−23".
    return QString::number(value, 'f', 0).replace(QLatin1Char('-'), QChar(0x2212));
}

}  // namespace

QString loudness_norm_label(LoudnessNorm norm)
{
    const std::optional<LoudnessTarget> target = loudness_target(norm);
    if (!target)
        return QStringLiteral("Desactivada");
    const bool atsc = norm == LoudnessNorm::AtscA85;
    // E.g. AtscA85 gives "ATSC A/85 (−24 LKFS, −2 dBTP)".
    return QStringLiteral("%1 (%2 %3, %4 dBTP)")
        .arg(atsc ? QStringLiteral("ATSC A/85") : QStringLiteral("EBU R128"),
             level_text(target->integrated), atsc ? QStringLiteral("LKFS") : QStringLiteral("LUFS"),
             level_text(target->true_peak));
}

}  // namespace vaskel
