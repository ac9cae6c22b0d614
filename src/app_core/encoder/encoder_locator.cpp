/*
 * Finds the encoder executable. A regular, executable file of that name in the application's
 * resource directory is tried first, then 'ffmpeg' on the search path; when neither is found,
 * EncoderNotFoundError is thrown.
 */
#include "app_core/encoder/encoder_program.h"
#include "app_core/engine_error.h"
#include "app_core/resource_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vaskel {

QString locate_encoder()
{
#ifdef Q_OS_WIN
    const QString file_name = QStringLiteral("ffmpeg.exe");
#else
    const QString file_name = QStringLiteral("ffmpeg");
#endif
    const QString resource_dir = application_resource_dir();
    if (!resource_dir.isEmpty()) {
        const QFileInfo packaged(QDir(resource_dir).filePath(file_name));
        if (packaged.isFile() && packaged.isExecutable())
            return packaged.absoluteFilePath();
    }
    // On Windows, findExecutable tries the executable suffixes itself, so the bare name serves
    // every platform.
    const QString on_path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (!on_path.isEmpty())
        return on_path;
    throw EncoderNotFoundError(
        QStringLiteral("No se encontró FFmpeg: instálelo (por ejemplo con «apt install ffmpeg») "
                       "o colóquelo junto a la aplicación."));
}

}  // namespace vaskel
