/*
 * Checks that a path names an existing regular file whose extension is in an allowed list and
 * whose size is within a cap, and returns its cleaned absolute path; a failed check throws
 * ValidationError. extension_of gives the lowercased last suffix of the final path component, and
 * both validate_file and is_image_path rely on it. Image extensions are capped at 100 MiB; any
 * other extension falls under the 30 GiB cap.
 */
#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/media_processor.h"

#include <QDir>
#include <QFileInfo>

namespace vaskel {

const QStringList IMAGE_EXTENSIONS{".png", ".jpg", ".jpeg", ".bmp"};
const QStringList VIDEO_EXTENSIONS{".mp4", ".avi", ".mkv", ".mov", ".ts", ".wmv", ".flv"};
const QStringList AUDIO_EXTENSIONS{".mp3", ".wav", ".aac", ".ogg", ".m4a"};

namespace {

// Binary units: 100 × 1048576 bytes. A size exactly at a limit passes, since the checks use ">".
constexpr qint64 image_size_limit = 100LL * 1048576;    // bytes, inclusive
constexpr qint64 media_size_limit = 30LL * 1073741824;  // bytes, inclusive

QString last_component(const QString &path)
{
#ifdef Q_OS_WIN
    // On Windows either slash ends a component. lastIndexOf gives -1 when there is none, so mid(0)
    // keeps the whole path.
    const int separator =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
#else
    const int separator = path.lastIndexOf(QLatin1Char('/'));
#endif
    return path.mid(separator + 1);
}

// "['.mp4', '.avi']": how the refusal message shows the allowed extensions.
QString bracketed_list(const QStringList &items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (const QString &item : items)
        quoted << QLatin1Char('\'') + item + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

QString extension_of(const QString &path)
{
    const QString name = last_component(path);
    // Leading dots do not start an extension. For ".bashrc", first_non_dot is 1 and the last dot
    // is at 0, so the result is empty; "a.tar.GZ" gives ".gz".
    int first_non_dot = 0;
    while (first_non_dot < name.size() && name.at(first_non_dot) == QLatin1Char('.'))
        ++first_non_dot;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < first_non_dot)
        return QString();
    return name.mid(dot).toLower();
}

bool is_image_path(const QString &path)
{
    return IMAGE_EXTENSIONS.contains(extension_of(path));
}

QString MediaProcessor::validate_file(const QString &filepath, const QStringList &allowed_exts)
{
    // An empty path is not an error; prepare_images_for_carousel skips the empty result.
    if (filepath.isEmpty())
        return QString();

    // Textual normalisation only: symbolic links stay as the caller named them.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(filepath));

    const QFileInfo info(absolute);
    if (!info.exists() || !info.isFile())
        throw ValidationError(QStringLiteral("Archivo inválido o inexistente: %1").arg(filepath));

    const QString ext = extension_of(absolute);
    // An empty allowed list accepts any extension, even none.
    if (!allowed_exts.isEmpty() && !allowed_exts.contains(ext))
        throw ValidationError(QStringLiteral("Extensión no permitida: %1. Permitidas: %2")
                                  .arg(ext, bracketed_list(allowed_exts)));

    const qint64 size = info.size();
    // The cap follows the extension, not the allowed list.
    if (IMAGE_EXTENSIONS.contains(ext)) {
        if (size > image_size_limit)
            throw ValidationError(
                QStringLiteral("Archivo de imagen excede el límite de seguridad (100MB): %1MB")
                    .arg(QString::number(double(size) / 1048576, 'f', 1)));
    } else if (size > media_size_limit) {
        throw ValidationError(
            QStringLiteral("Archivo de video/audio excede el límite de seguridad (30GB): %1GB")
                .arg(QString::number(double(size) / 1073741824, 'f', 1)));
    }
    return absolute;
}

}  // namespace vaskel
