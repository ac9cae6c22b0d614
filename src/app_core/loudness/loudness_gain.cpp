#include "app_core/loudness/loudness_gain.h"

#include <cmath>

namespace vaskel {

namespace {

// The limiter holds the peaks this far under the norm's ceiling: the Layer II encoder,
// and the second encoding of a join, raise the peaks of what they are given a little.
constexpr double kCodecHeadroomDb = 1.0;

// Limiting at four times the rate sees the peaks between the samples as well.
constexpr int kOversampledRate = 4 * 48000;

}  // namespace

double loudness_gain_db(const LoudnessMeasurement &measured, const LoudnessTarget &target)
{
    return target.integrated - measured.integrated;
}

QString loudness_gain_filter(const LoudnessMeasurement &measured, const LoudnessTarget &target)
{
    if (measured.silent())
        return QString();
    const double gain = loudness_gain_db(measured, target);
    QString chain = QStringLiteral("aformat=sample_rates=48000:channel_layouts=stereo,volume=%1dB")
                        .arg(QString::number(gain, 'f', 2));
    const double ceiling = target.true_peak - kCodecHeadroomDb;
    if (measured.true_peak + gain <= ceiling)
        return chain;
    // The look-ahead's delay is taken out again, so the sound stays on its pictures.
    chain += QStringLiteral(",aresample=%1,alimiter=limit=%2:level=false:latency=true,"
                            "aresample=48000")
                 .arg(kOversampledRate)
                 .arg(QString::number(std::pow(10.0, ceiling / 20), 'f', 4));
    return chain;
}

}  // namespace vaskel
