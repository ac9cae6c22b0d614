#pragma once

#include "app_core/loudness/loudness_measurement.h"
#include "app_core/loudness/loudness_norm.h"

#include <QString>

namespace vaskel {

// The one gain that moves `measured` onto the target's integrated loudness, in dB.
double loudness_gain_db(const LoudnessMeasurement &measured, const LoudnessTarget &target);

// Audio filter chain that applies that gain to the sound as measured (48 kHz stereo),
// with a true-peak limiter that only acts on the peaks the gain would raise above the
// target's ceiling; everything below it keeps its dynamics. Empty for a silent
// measurement, which is left as it is.
QString loudness_gain_filter(const LoudnessMeasurement &measured, const LoudnessTarget &target);

}  // namespace vaskel
