/*
 * Writes the text lists the encoder's concat reader takes: one quoted 'file' line per path and,
 * for carousels, a 'duration' line after each picture. Each line is checked and escaped on its
 * own. write_concat_list then joins the lines with line ends, writes them in one go and throws
 * EngineError on any failure. A carousel list goes to a fixed name in the given directory, or to a
 * new unique file in the system temporary directory when none is given.
 */
#include "app_core/concat_list.h"
#include "app_core/engine_error.h"
#include "app_core/media_processor.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryFile>

namespace vaskel {

QString concat_file_line(const QString &path)
{
    // A line end inside a path would end the 'file' line early, and the quoting below has no
    // escape for it, so such a path is refused.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        throw EngineError(QStringLiteral("La ruta contiene un salto de línea y no se puede "
                                         "escribir en una lista de concatenación: %1")
                              .arg(path));
    QString written = path;
    written.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Inside single quotes, a quote is written as close, escaped quote, reopen; for example, it's
    // becomes it'\''s.
    written.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QStringLiteral("file '%1'").arg(written);
}

QString concat_duration_line(double seconds)
{
    // This is the shortest text that reads back as the same double: 2.5 gives 'duration 2.5' and 3
    // gives 'duration 3'.
    return QStringLiteral("duration ")
           + QString::number(seconds, 'g', QLocale::FloatingPointShortest);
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
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)
                         && file.write(content) == content.size() && file.flush();
    file.close();
    if (!written)
        throw EngineError(
            QStringLiteral("No se pudo escribir la lista de concatenación: %1").arg(list_path));
}

QString MediaProcessor::generate_carousel_concat_file(const QStringList &image_files,
                                                      double duration_per_image,
                                                      const QString &temp_dir)
{
    QStringList lines;
    for (const QString &frame : image_files)
        lines << concat_file_line(frame) << concat_duration_line(duration_per_image);
    // The concat reader ignores the duration of the last entry, so the last frame is
    // named once more for it to be shown its full time.
    if (!image_files.isEmpty())
        lines << concat_file_line(image_files.last());

    if (!temp_dir.isEmpty()) {
        const QString list_path = QDir(temp_dir).filePath(QStringLiteral("concat_carousel.txt"));
        write_concat_list(list_path, lines);
        return list_path;
    }

    // A new owner-only file (QTemporaryFile creates it with mode 0600) that stays
    // after this call; the caller removes it.
    QTemporaryFile unique(
        QDir(QDir::tempPath()).filePath(QStringLiteral("concat_carousel_XXXXXX.txt")));
    // Only the unique name is needed here; the file is closed and then rewritten in text mode by
    // write_concat_list.
    unique.setAutoRemove(false);
    if (!unique.open())
        throw EngineError(QStringLiteral("No se pudo crear la lista de concatenación en %1")
                              .arg(QDir::tempPath()));
    const QString list_path = unique.fileName();
    unique.close();
    try {
        write_concat_list(list_path, lines);
    } catch (...) {
        // Auto-removal is off, so a half-written list would otherwise stay behind.
        QFile::remove(list_path);
        throw;
    }
    return list_path;
}

void MediaProcessor::write_segment_list(const QString &list_path, const QStringList &segments)
{
    QStringList lines;
    for (const QString &segment : segments)
        lines << concat_file_line(segment);
    write_concat_list(list_path, lines);
}

}  // namespace vaskel
