#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/concat_list.h"
#include "app_core/ffmpeg_processor/media_processor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace vaskel {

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
    unique.setAutoRemove(false);
    if (!unique.open())
        throw EngineError(QStringLiteral("No se pudo crear la lista de concatenación en %1")
                              .arg(QDir::tempPath()));
    const QString list_path = unique.fileName();
    unique.close();
    try {
        write_concat_list(list_path, lines);
    } catch (...) {
        QFile::remove(list_path);
        throw;
    }
    return list_path;
}

void MediaProcessor::write_segment_list(const QString &list_path, const QStringList &segments,
                                        const QList<double> &lengths)
{
    // The encoder reads a duration to whole microseconds and starts each segment at the
    // sum of the durations before it. Each duration is therefore written as the step
    // between rounded running totals, so every start stays within half a microsecond of
    // its exact place however many segments there are, and the pictures stay on their
    // frame grid.
    const bool with_durations = lengths.size() == segments.size();
    QStringList lines;
    double end = 0;
    qint64 written_end_us = 0;
    for (int i = 0; i < segments.size(); ++i) {
        lines << concat_file_line(segments.at(i));
        if (!with_durations)
            continue;
        end += lengths.at(i);
        const qint64 end_us = qRound64(end * 1e6);
        lines << concat_duration_line(double(end_us - written_end_us) / 1e6);
        written_end_us = end_us;
    }
    write_concat_list(list_path, lines);
}

}  // namespace vaskel
