#pragma once

#include "app_core/loudness/loudness_measurement.h"
#include "app_core/loudness/loudness_norm.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vaskel {

// Runs a command as the job's child, handing each output line to the callback, and
// returns its exit status (JobWorker::run_child).
using ChildRunner = std::function<int(const QStringList &command,
                                      const std::function<void(const QString &line)> &on_line)>;

// Measures the sound of `input` (its first audio stream) as a job's child. No value
// when the meter read nothing: the file has no sound, or it could not be decoded.
std::optional<LoudnessMeasurement> measure_loudness(const ChildRunner &run, const QString &encoder,
                                                    const QString &input);

// The log line of one item: what was measured, the gain towards the target and what
// the output measures. Silence, and sound the meter could not read, say that it was
// left alone.
QString loudness_log_line(const std::optional<LoudnessMeasurement> &measured,
                          const LoudnessTarget &target,
                          const std::optional<LoudnessMeasurement> &result);

}  // namespace vaskel
