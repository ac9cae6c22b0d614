#include "app_core/resource_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vaskel {

namespace {

QString executable_dir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .canonicalFilePath()
        .section(QLatin1Char('/'), 0, -2);
}

}  // namespace

QString application_resource_dir()
{
    const QString besideExe = executable_dir();
    if (!besideExe.isEmpty()
        && QFileInfo(QDir(besideExe).filePath(QStringLiteral("icon.png"))).isFile())
        return besideExe;
    const QString shared = QStringLiteral(VASKEL_SHARE_DIR);
    if (QFileInfo(QDir(shared).filePath(QStringLiteral("icon.png"))).isFile())
        return shared;
    return QString();
}

bool runs_packaged()
{
    return !application_resource_dir().isEmpty();
}

}  // namespace vaskel
