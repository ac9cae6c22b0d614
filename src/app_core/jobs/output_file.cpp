#include "app_core/jobs/output_file.h"

#include "app_core/engine_error.h"
#include "app_core/jobs/job_temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vaskel {

namespace {

// Long enough for any name the user can type, short enough that the temporary name
// built from it stays within the usual limit of 255 bytes for one name.
constexpr int kMaxBaseNameChars = 200;

enum class MoveResult { Moved, NameTaken, Failed };

QString system_error(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether two existing paths name the same file: the same device and inode, which
// also catches links of either kind, or the same canonical path.
bool same_file(const QString &a, const QString &b)
{
#ifndef Q_OS_WIN
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
#ifdef Q_OS_WIN
    return !ca.isEmpty() && ca.compare(cb, Qt::CaseInsensitive) == 0;
#else
    return !ca.isEmpty() && ca == cb;
#endif
}

// Moves `from` to `to` on the same file system in one step. Without `replace`, a
// file at `to` is never replaced, also one that appears while this runs.
MoveResult move_file(const QString &from, const QString &to, bool replace, QString *reason)
{
#ifdef Q_OS_WIN
    const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()), flags))
        return MoveResult::Moved;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return MoveResult::NameTaken;
    *reason = QStringLiteral("código %1").arg(error);
    return MoveResult::Failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (replace) {
        if (::rename(source.constData(), target.constData()) == 0)
            return MoveResult::Moved;
        *reason = system_error(errno);
        return MoveResult::Failed;
    }
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0)
        return MoveResult::Moved;
    if (errno == EEXIST)
        return MoveResult::NameTaken;
        // File systems without the flag answer EINVAL; then a hard link does the same.
#endif
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return MoveResult::Moved;
    }
    if (errno == EEXIST)
        return MoveResult::NameTaken;
    // No hard links here either (FAT, some network shares): look, then move. Only a
    // file that appears in this instant could still be replaced.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return MoveResult::NameTaken;
    if (::rename(source.constData(), target.constData()) == 0)
        return MoveResult::Moved;
    *reason = system_error(errno);
    return MoveResult::Failed;
#endif
}

QString random_part()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString part;
    for (int i = 0; i < 6; ++i)
        part += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return part;
}

}  // namespace

QString OutputFile::check(const QString &output, const QStringList &inputs)
{
    if (output.isEmpty())
        throw EngineError(QStringLiteral("Error: falta el nombre del archivo de salida."));
    if (output == QLatin1String("-"))
        throw EngineError(QStringLiteral(
            "Error: la salida debe ser un archivo; '-' no es un nombre de archivo válido."));

    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(output));
    const QFileInfo target(absolute);
    if (target.isDir())
        throw EngineError(
            QStringLiteral("Error: la salida '%1' es una carpeta, no un archivo.").arg(output));
    const QString directory = target.absolutePath();
    if (!QFileInfo(directory).isDir())
        throw EngineError(
            QStringLiteral("Error: la carpeta de salida no existe: %1").arg(directory));
    if (!QFileInfo(directory).isWritable())
        throw EngineError(QStringLiteral("Error: no se puede escribir en la carpeta de salida: %1")
                              .arg(directory));

    if (target.exists()) {
        for (const QString &input : inputs) {
            if (!input.isEmpty() && QFileInfo::exists(input) && same_file(input, absolute))
                throw EngineError(
                    QStringLiteral("Error: el archivo de salida es también un archivo de entrada: "
                                   "%1. Elija otro nombre para la salida.")
                        .arg(output));
        }
    }
    return absolute;
}

OutputFile::OutputFile(const QString &absolute_output, ExistingOutput existing)
    : final_(absolute_output), existing_(existing)
{
    // A link at the name is written through, as the encoder itself would: the file
    // it points to is the one replaced, and the link stays.
    const QFileInfo info(final_);
    if (info.isSymLink() && info.exists())
        final_ = info.canonicalFilePath();
}

OutputFile::~OutputFile()
{
    if (!committed_)
        discard();
}

void OutputFile::create_temporary(const QString &job_dir)
{
    const QFileInfo target(final_);
    const QString directory = target.absolutePath();
    const QString base = target.fileName().left(kMaxBaseNameChars);
    QString problem;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path =
            QDir(directory).filePath(QStringLiteral("%1.%2.part").arg(base, random_part()));
        QFile file(path);
        // Created here, exclusively and empty, with the usual permissions; the
        // encoder then writes into it.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            temporary_ = path;
            if (!job_dir.isEmpty())
                note_partial_output(job_dir, temporary_);
            return;
        }
        problem = file.errorString();
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            break;  // not a clash of names: the directory refuses
    }
    throw EngineError(QStringLiteral("Error: no se puede escribir en la carpeta de salida: %1 (%2)")
                          .arg(directory, problem));
}

QString OutputFile::encoder_target() const
{
    return QStringLiteral("file:") + temporary_;
}

void OutputFile::commit()
{
    const QFileInfo written(temporary_);
    if (temporary_.isEmpty() || !written.isFile() || written.size() == 0) {
        discard();
        throw EngineError(QStringLiteral(
            "Error: el codificador terminó sin escribir nada en el archivo de salida."));
    }
    QString reason;
    switch (move_file(temporary_, final_, existing_ == ExistingOutput::Replace, &reason)) {
    case MoveResult::Moved:
        committed_ = true;
        temporary_.clear();
        return;
    case MoveResult::NameTaken:
        committed_ = true;  // both files stay
        throw EngineError(
            QStringLiteral("Error: el archivo de salida '%1' apareció mientras se procesaba y no "
                           "se ha reemplazado. El resultado se ha guardado en '%2'.")
                .arg(final_, temporary_));
    case MoveResult::Failed:
        break;
    }
    discard();
    throw EngineError(QStringLiteral("Error: no se pudo guardar el archivo de salida '%1': %2")
                          .arg(final_, reason));
}

void OutputFile::discard()
{
    if (!temporary_.isEmpty())
        QFile::remove(temporary_);
    temporary_.clear();
}

}  // namespace vaskel
