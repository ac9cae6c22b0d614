/*
 * Holds the version text, the window title and the update address, the last taken from the
 * VASKEL_UPDATE_URL build definition.
 */
#pragma once

#include <QString>

namespace vaskel {

inline const QString kCurrentVersion = QStringLiteral("2.0.1");
inline const QString kWindowTitle = QStringLiteral("VaskelConverter v2.0.1");
inline const QString kUpdateUrl = QStringLiteral(VASKEL_UPDATE_URL);

}  // namespace vaskel
