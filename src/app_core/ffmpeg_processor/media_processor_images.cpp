#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/media_processor.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace vaskel {

namespace {

constexpr int frame_width = 1920;
constexpr int frame_height = 1080;
constexpr int max_stored_side = 16384;
constexpr int frame_quality = 90;

// Qt's keep-aspect-ratio rule, never below one pixel on a side.
QSize fitted_size(const QSize &picture)
{
    const QSize fitted = picture.scaled(frame_width, frame_height, Qt::KeepAspectRatio);
    return QSize(qMax(1, fitted.width()), qMax(1, fitted.height()));
}

bool swaps_sides(QImageIOHandler::Transformations transformation)
{
    return transformation & QImageIOHandler::TransformationRotate90;
}

// JPEG decodes at 1/2, 1/4 or 1/8 of its size far faster than at full size. Picks
// the smallest of these that still covers `fitted`, so the final smooth scaling
// only ever shrinks. An invalid size means a full decode.
QSize reduced_decode_size(const QSize &oriented, const QSize &fitted)
{
    for (const int denominator : {8, 4, 2}) {
        const QSize reduced(oriented.width() / denominator, oriented.height() / denominator);
        if (reduced.width() >= fitted.width() && reduced.height() >= fitted.height())
            return reduced;
    }
    return QSize();
}

// The picture upright as viewers show it (EXIF orientation applied), decoded no
// larger than it needs to be for `fitted`; a null image when it cannot be decoded.
QImage decode_upright(QImageReader &reader, bool swapped, const QSize &fitted)
{
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && reader.format() == "jpeg") {
        const QSize reduced = reduced_decode_size(swapped ? stored.transposed() : stored, fitted);
        // The reader scales the stored picture before it turns it upright.
        if (reduced.isValid())
            reader.setScaledSize(swapped ? reduced.transposed() : reduced);
    }
    return reader.read();
}

QImage frame_of(const QImage &picture, const QSize &fitted)
{
    QImage frame(frame_width, frame_height, QImage::Format_RGB32);
    frame.fill(QColor(0, 0, 0));
    QPainter painter(&frame);
    // Integer halves round down: an odd remainder goes to the right and bottom bars.
    const QPoint corner((frame_width - fitted.width()) / 2, (frame_height - fitted.height()) / 2);
    if (picture.size() == fitted)
        painter.drawImage(corner, picture);
    else
        painter.drawImage(corner,
                          picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.end();
    return frame;
}

// QImageWriter ignores whether its final flush succeeds, so the file is flushed
// and closed here, where a full disk shows.
bool save_frame(const QImage &frame, const QString &frame_path)
{
    QFile file(frame_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(frame_quality);
    const bool written = writer.write(frame) && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

}  // namespace

QStringList MediaProcessor::prepare_images_for_carousel(const QStringList &image_files,
                                                        const QString &temp_dir)
{
    QStringList frames;
    for (int i = 0; i < image_files.size(); ++i) {
        const QString path = validate_file(image_files.at(i), IMAGE_EXTENSIONS);
        if (path.isEmpty())
            continue;

        QImageReader reader(path);
        // The stored size from the header, before any pixel is decoded.
        const QSize stored = reader.size();
        if (stored.width() > max_stored_side || stored.height() > max_stored_side)
            throw ValidationError(
                QStringLiteral("Dimensiones de imagen demasiado grandes para procesar: %1x%2")
                    .arg(stored.width())
                    .arg(stored.height()));

        const bool swapped = swaps_sides(reader.transformation());
        const QSize upright = swapped ? stored.transposed() : stored;  // invalid if unknown
        QImage frame;
        {
            // The fit follows the full upright size, not that of a reduced decode.
            const QSize fitted = upright.isValid() ? fitted_size(upright) : QSize();
            const QImage picture = decode_upright(reader, swapped, fitted);
            if (picture.isNull())
                continue;
            frame = frame_of(picture, fitted.isValid() ? fitted : fitted_size(picture.size()));
        }  // the decoded picture is released before the next one is read

        const QString frame_path =
            QDir(temp_dir).filePath(QStringLiteral("frame_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (!save_frame(frame, frame_path))
            throw EngineError(
                QStringLiteral("No se pudo guardar el fotograma: %1").arg(frame_path));
        frames << frame_path;
    }
    return frames;
}

}  // namespace vaskel
