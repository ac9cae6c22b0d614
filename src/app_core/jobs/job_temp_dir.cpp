/*
 * Creates per-job temporary directories and clears what dead processes left behind. job_temp_root
 * picks the location. Outside Windows, create_job_temp_dir first sweeps that location for job
 * directories whose embedded pid no longer exists, then makes a new one with the current pid
 * before the random part. note_partial_output writes the path of a job's in-progress output into
 * its directory, and the sweep reads that path to remove the file as well.
 */
#include "app_core/jobs/job_temp_dir.h"

#include "app_core/engine_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace vaskel {

namespace {

const QString kPartialOutputNote = QStringLiteral("partial-output.txt");

#ifndef Q_OS_WIN
bool process_is_gone(qint64 pid)
{
    // Signal 0 only probes the pid: ESRCH means no such process, while a failure such as EPERM
    // leaves the process counted as alive. A pid of 0 or below never counts as gone.
    return pid > 0 && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

// Directories "vaskel-<job>-<pid>-XXXXXX" of this user whose process no longer
// exists, and the partial outputs they noted. A process that ended normally left
// none; these are what a crash or a kill -9 leaves behind.
void remove_leftovers_of_dead_processes(const QString &root)
{
    static const QRegularExpression job_dir(QStringLiteral("^vaskel-[a-z]+-(\\d+)-[^-/]{6}$"));
    const QFileInfoList entries =
        QDir(root).entryInfoList({QStringLiteral("vaskel-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = job_dir.match(entry.fileName());
        // Symlinks and directories owned by another user are skipped, so the sweep removes only
        // this user's own job directories.
        if (!match.hasMatch() || entry.isSymLink() || entry.ownerId() != ::getuid())
            continue;
        if (!process_is_gone(match.captured(1).toLongLong()))
            continue;
        QFile note(QDir(entry.filePath()).filePath(kPartialOutputNote));
        if (note.open(QIODevice::ReadOnly)) {
            const QString partial = QFile::decodeName(note.readAll());
            note.close();
            if (!partial.isEmpty() && QFileInfo(partial).isFile())
                QFile::remove(partial);
        }
        QDir(entry.filePath()).removeRecursively();
    }
}
#endif

}  // namespace

QString job_temp_root()
{
    const QString configured = QDir::tempPath();
    const QFileInfo info(configured);
    if (info.isDir() && info.isWritable())
        return configured;
#ifndef Q_OS_WIN
    return QStringLiteral("/tmp");
#else
    return configured;
#endif
}

QString create_job_temp_dir(const QString &name_template)
{
    const QString root = job_temp_root();
#ifndef Q_OS_WIN
    remove_leftovers_of_dead_processes(root);
#endif
    QString name = name_template;
    const QString random_part = QStringLiteral("XXXXXX");
    // With pid 4711, "vaskel-carousel-XXXXXX" becomes "vaskel-carousel-4711-XXXXXX". A template
    // without that suffix gets no pid, and the sweep's pattern then never matches its directory.
    if (name.endsWith(random_part))
        name.insert(name.size() - random_part.size(),
                    QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-'));

    // QTemporaryDir creates the directory with owner-only permissions.
    QTemporaryDir dir(QDir(root).filePath(name));
    if (!dir.isValid())
        throw EngineError(
            QStringLiteral("No se pudo crear el directorio temporal: %1").arg(dir.errorString()));
    // Without this, the directory would be deleted when `dir` goes out of scope at the return.
    dir.setAutoRemove(false);
    return dir.path();
}

void note_partial_output(const QString &job_dir, const QString &partial_output)
{
    QFile note(QDir(job_dir).filePath(kPartialOutputNote));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        note.write(QFile::encodeName(partial_output));
}

}  // namespace vaskel
