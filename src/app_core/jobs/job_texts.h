#pragma once

#include <QString>

namespace vaskel {

// Texts of a cancelled job that the window and the command-line tool both show.

// Logged when the user asks a running job to stop.
inline const QString kAbortRequested =
    QStringLiteral("\nAbortando proceso a petición del usuario...");

// The outcome of every job that failed after a stop.
inline const QString kCancelledMessage = QStringLiteral("Proceso cancelado por el usuario.");

}  // namespace vaskel
