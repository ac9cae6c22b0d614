/*
 * Keeps, for each kind of file dialog, the folder of the last chosen file in the user settings,
 * and offers it back only while it is still a directory.
 */
#include "gui_views/dialog_folders.h"

#include "app_core/settings/settings_store.h"

#include <QFileInfo>
#include <QSettings>

namespace vaskel::dialog_folders {

QString last_folder(const QString &kind)
{
    const QString folder = open_user_settings()->value(kind).toString();
    // A folder that was removed or is no longer a directory gives an empty string.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void remember(const QString &kind, const QString &chosen_file)
{
    // A cancelled dialog yields an empty name, and in that case the stored folder is left as it
    // was.
    if (chosen_file.isEmpty())
        return;
    open_user_settings()->setValue(kind, QFileInfo(chosen_file).absolutePath());
}

}  // namespace vaskel::dialog_folders
