#pragma once

#include <QIcon>
#include <QString>

#include <functional>

namespace vaskel {

// Every icon of the interface. Asks the icon-font provider when one is installed
// and falls back to a drawn 24x24 picture when there is none, it fails, or it gives
// a null icon. An empty `color` means "not given" (drawn icons use theme::kIconOnLight).
QIcon icon(const QString &name, const QString &color = QString());

// The one request made of an icon-font provider: glyph name and optional colour
// (empty when not given) in, icon out. It may throw or return a null icon.
using IconProvider = std::function<QIcon(const QString &name, const QString &color)>;

// Installs the provider, once, at start-up; an empty function leaves it absent.
void set_icon_provider(IconProvider provider);

}  // namespace vaskel
