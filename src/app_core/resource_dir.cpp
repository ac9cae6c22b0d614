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

QString installed_dir(const QString &exe_dir)
{
    return QDir::cleanPath(exe_dir + QStringLiteral("/../share/vaskelconverter"));
}

}  // namespace

QString application_resource_dir()
{
    const QString exe_dir = executable_dir();
    if (exe_dir.isEmpty())
        return QString();
    // A build tree or a portable copy keeps the resources beside the executable; an
    // install keeps them in <prefix>/share/vaskelconverter beside <prefix>/bin.
    for (const QString &dir : {exe_dir, installed_dir(exe_dir)}) {
        if (QFileInfo(QDir(dir).filePath(QStringLiteral("icon.png"))).isFile())
            return dir;
    }
    return QString();
}

bool runs_packaged()
{
    return !application_resource_dir().isEmpty();
}

bool runs_installed()
{
    const QString dir = application_resource_dir();
    return !dir.isEmpty() && dir == installed_dir(executable_dir());
}

}  // namespace vaskel
