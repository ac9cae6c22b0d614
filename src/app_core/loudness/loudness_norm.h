#pragma once

#include <QString>

#include <optional>

namespace vaskel {

// The loudness norm a station's sound is brought to. Off leaves every item's sound
// as it comes.
enum class LoudnessNorm { Off, EbuR128, AtscA85 };

// What a norm asks for: the integrated loudness in LUFS (LKFS is the same scale) and
// the highest true peak in dBTP.
struct LoudnessTarget {
    double integrated;
    double true_peak;
};

// The norm's target; no value for Off.
std::optional<LoudnessTarget> loudness_target(LoudnessNorm norm);

// The norm's name in the settings file and on the command line: "off", "r128", "a85".
QString loudness_norm_key(LoudnessNorm norm);
std::optional<LoudnessNorm> loudness_norm_from_key(const QString &key);

// The norm as the user reads it: "Desactivada", "EBU R128 (−23 LUFS, −1 dBTP)", ...
QString loudness_norm_label(LoudnessNorm norm);

}  // namespace vaskel
