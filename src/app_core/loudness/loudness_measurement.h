#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vaskel {

// An item's sound as the EBU R128 meter reads it.
struct LoudnessMeasurement {
    double integrated = 0;  // LUFS; -70 and below: nothing above the meter's gate
    double true_peak = 0;   // dBTP; minus infinity for digital silence

    // Silence, or sound so faint that the gated meter finds nothing to measure: there
    // is no loudness to bring to a target.
    bool silent() const;
};

// The measuring run: the first audio stream of `input`, decoded alone and turned into
// 48 kHz stereo as the profile's audio encoder receives it, through the R128 meter
// with true-peak detection; nothing is written. The pictures are not decoded.
QStringList loudness_measurement_command(const QString &encoder, const QString &input);

// Reads the meter's summary from the measuring run's output, line by line.
class LoudnessSummaryReader {
public:
    void read_line(const QString &line);

    // Both figures of the summary, once it has been read whole.
    std::optional<LoudnessMeasurement> result() const;

private:
    bool in_summary_ = false;
    std::optional<double> integrated_;
    std::optional<double> true_peak_;
};

}  // namespace vaskel
