#pragma once

#include <QString>

#include <atomic>
#include <optional>

namespace vaskel {

// The stream check of a job's finished output, as the one log line the job shows for
// it: "Verificación del flujo: conforme (...)" or the failed checks with their
// figures. A failed check is a warning for the user, never the job's failure. No
// value when `running` went false during the check: the job was stopped.
std::optional<QString> verify_output(const QString &path, const std::atomic<bool> &running);

}  // namespace vaskel
