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
    const QString fileName = QStringLiteral("ffmpeg.exe");
#else
    const QString fileName = QStringLiteral("ffmpeg");
#endif
    const QString resourceDir = application_resource_dir();
    if (!resourceDir.isEmpty()) {
        const QFileInfo packaged(QDir(resourceDir).filePath(fileName));
        if (packaged.isFile() && packaged.isExecutable())
            return packaged.absoluteFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (!onPath.isEmpty())
        return onPath;
    throw EncoderNotFoundError(
        QStringLiteral("No se encontró FFmpeg: instálelo (por ejemplo con «apt install ffmpeg») "
                       "o colóquelo junto a la aplicación."));
}

}  // namespace vaskel
