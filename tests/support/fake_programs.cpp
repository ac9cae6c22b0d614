/*
 * Writes small shell scripts into a directory and builds a PATH that searches it first. Child
 * processes given that PATH run the scripts in place of same-named programs.
 */
#include "support/fake_programs.h"

#include <QDir>
#include <QFile>

namespace testsupport {

QString write_script(const QString &dir, const QString &name, const QString &body)
{
    const QString path = QDir(dir).filePath(name);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    script.write("#!/bin/sh\n" + body.toUtf8() + '\n');
    script.close();
    // Owner-only execute permission makes the script runnable; an empty return means the file
    // could not be opened.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString path_with(const QString &dir)
{
    return dir + QLatin1Char(':') + qEnvironmentVariable("PATH");
}

}  // namespace testsupport
