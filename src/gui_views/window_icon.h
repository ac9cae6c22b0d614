#pragma once

#include <QIcon>
#include <QString>

namespace vaskel {

// The main window's icon. icon.png of the application resource directory (of the
// working directory outside the packaged form) is the window icon; an installed build
// takes the desktop theme's icon of the application first, which comes in every size.
// A null icon when there is none: the window then keeps no icon of its own.
QIcon window_icon();

// The same rule for a given directory that may hold icon.png.
QIcon window_icon_from(const QString &icon_dir, bool installed);

}  // namespace vaskel
