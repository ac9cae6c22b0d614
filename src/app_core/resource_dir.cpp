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
    const QString exeDir = executable_dir();
    if (exeDir.isEmpty())
        return QString();
    // A build tree or a portable copy keeps the resources beside the executable; an
    // install keeps them in <prefix>/share/vaskelconverter beside <prefix>/bin.
    const QStringList candidates{
        exeDir, QDir::cleanPath(exeDir + QStringLiteral("/../share/vaskelconverter"))};
    for (const QString &dir : candidates) {
        if (QFileInfo(QDir(dir).filePath(QStringLiteral("icon.png"))).isFile())
            return dir;
    }
    return QString();
}

bool runs_packaged()
{
    return !application_resource_dir().isEmpty();
}

}  // namespace vaskel
