/*
 * Builds the lines of a concat list and writes them to disk: file lines quote a path so that the
 * encoder reads it back unchanged, duration lines give a picture's length, and write_concat_list
 * writes any such lines as one UTF-8 file.
 */
#include "app_core/ffmpeg_processor/concat_list.h"
#include "app_core/encoder/clock_text.h"
#include "app_core/engine_error.h"

#include <QFile>

namespace vaskel {

QString concat_file_line(const QString &path)
{
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        throw EngineError(QStringLiteral("La ruta contiene un salto de línea y no se puede "
                                         "escribir en una lista de concatenación: %1")
                              .arg(path));
    QString written = path;
    written.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Example: the path it's becomes it'\''s, so the line reads file 'it'\''s'.
    written.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QStringLiteral("file '%1'").arg(written);
}

QString concat_duration_line(double seconds)
{
    return QStringLiteral("duration ") + seconds_text(seconds);
}

void write_concat_list(const QString &list_path, const QStringList &lines)
{
    QByteArray content;
    for (const QString &line : lines) {
        content += line.toUtf8();
        content += '\n';
    }
    // Text mode writes the platform's line end for each '\n'.
    QFile file(list_path);
    // Every step must succeed; a failed open, a short write or a failed flush leaves written
    // false, and the error is thrown after closing.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)
                         && file.write(content) == content.size() && file.flush();
    file.close();
    if (!written)
        throw EngineError(
            QStringLiteral("No se pudo escribir la lista de concatenación: %1").arg(list_path));
}

}  // namespace vaskel
