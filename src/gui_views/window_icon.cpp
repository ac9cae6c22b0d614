/*
 * Chooses the window icon. window_icon takes the resource directory when the program runs
 * packaged, and the working directory otherwise. window_icon_from loads icon.png from that
 * directory if the file exists. An installed build asks the theme for kAppId first, with the file
 * as fallback.
 */
#include "gui_views/window_icon.h"

#include "app_core/app_info.h"
#include "app_core/resource_dir.h"

#include <QDir>
#include <QFileInfo>

namespace vaskel {

QIcon window_icon_from(const QString &icon_dir, bool installed)
{
    const QString path = QDir(icon_dir).filePath(QStringLiteral("icon.png"));
    const QIcon from_file = QFileInfo::exists(path) ? QIcon(path) : QIcon();
    if (!installed)
        return from_file;
    return QIcon::fromTheme(kAppId, from_file);
}

QIcon window_icon()
{
    const QString dir =
        runs_packaged() ? application_resource_dir() : QDir::current().absolutePath();
    return window_icon_from(dir, runs_installed());
}

}  // namespace vaskel
