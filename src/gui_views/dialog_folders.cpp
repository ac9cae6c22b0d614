#include "gui_views/dialog_folders.h"

#include <QFileInfo>
#include <QSettings>

namespace vaskel::dialog_folders {

namespace {

QSettings settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QStringLiteral("VaskelConverter"), QStringLiteral("VaskelConverter"));
}

}  // namespace

QString last_folder(const QString &kind)
{
    const QString folder = settings().value(kind).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void remember(const QString &kind, const QString &chosen_file)
{
    if (chosen_file.isEmpty())
        return;
    settings().setValue(kind, QFileInfo(chosen_file).absolutePath());
}

}  // namespace vaskel::dialog_folders
