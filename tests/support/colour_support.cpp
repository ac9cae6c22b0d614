/*
 * Reads decoded samples and colour tags back from outputs. decode_frame gets the picture size from
 * ffprobe, decodes up to the wanted picture as raw yuv420p with ffmpeg and keeps only the last
 * picture's bytes. DecodedFrame::block averages a 16 x 16 area of those planes, and bt709_rgb and
 * grey_level turn limited-range means into 0..255 values. stream_colour and frame_colours both
 * format ffprobe's colour fields through describe.
 */
#include "support/colour_support.h"
#include "support/test_media.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace testsupport {

namespace {

// A field ffprobe leaves out becomes empty text in the result.
QString describe(const QJsonObject &fields)
{
    return QString("%1 %2/%3/%4")
        .arg(fields["color_range"].toString(), fields["color_space"].toString(),
             fields["color_primaries"].toString(), fields["color_transfer"].toString());
}

}  // namespace

DecodedFrame decode_frame(const QString &path, int frame)
{
    const QJsonObject video =
        testsupport::streams_of_type(testsupport::probe(path), "video")[0].toObject();
    DecodedFrame decoded;
    decoded.width = video["width"].toInt();
    decoded.height = video["height"].toInt();
    QProcess decoder;
    decoder.start("ffmpeg",
                  {"-v", "error", "-i", path, "-map", "0:v:0", "-frames:v",
                   QString::number(frame + 1), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    decoder.waitForFinished(120000);
    const QByteArray raw = decoder.readAllStandardOutput();
    // Full-size Y plus two quarter-size chroma planes, e.g. 1920 x 1080 gives 2073600 + 2 * 518400
    // = 3110400 bytes.
    const int frame_size = decoded.width * decoded.height * 3 / 2;
    // right() keeps the last picture; shorter output leaves planes empty, and block then returns
    // all zeros.
    if (frame_size > 0 && raw.size() >= frame_size)
        decoded.planes = raw.right(frame_size);
    return decoded;
}

Ycbcr DecodedFrame::block(QPoint centre) const
{
    if (planes.isEmpty())
        return {};
    const auto *luma = reinterpret_cast<const unsigned char *>(planes.constData());
    const unsigned char *cb = luma + width * height;
    const unsigned char *cr = cb + width * height / 4;
    Ycbcr sum;
    // There is no clipping at the picture edges, so `centre` must lie at least 8 samples inside
    // each border.
    for (int y = centre.y() - 8; y < centre.y() + 8; ++y) {
        for (int x = centre.x() - 8; x < centre.x() + 8; ++x) {
            sum.y += luma[y * width + x];
            // Each chroma sample covers 2 x 2 luma samples, so coordinates are halved and every
            // chroma sample is counted four times.
            sum.cb += cb[(y / 2) * (width / 2) + x / 2];
            sum.cr += cr[(y / 2) * (width / 2) + x / 2];
        }
    }
    // 256 is the 16 x 16 sample count.
    return {sum.y / 256, sum.cb / 256, sum.cr / 256};
}

Rgb bt709_rgb(const Ycbcr &samples)
{
    constexpr double kr = 0.2126;
    constexpr double kb = 0.0722;
    // Limited range has luma 16..235 (219 steps) and chroma centred on 128 with 224 steps; Y 235
    // with Cb = Cr = 128 gives r = g = b = 255.
    const double y = (samples.y - 16) / 219;
    const double pb = (samples.cb - 128) / 224;
    const double pr = (samples.cr - 128) / 224;
    const double r = y + 2 * (1 - kr) * pr;
    const double b = y + 2 * (1 - kb) * pb;
    // Green is solved from Y = kr R + kg G + kb B, with kg = 1 - kr - kb.
    const double g = (y - kr * r - kb * b) / (1 - kr - kb);
    return {r * 255, g * 255, b * 255};
}

double grey_level(double luma)
{
    // E.g. luma 126 gives 110 / 219 * 255 ≈ 128.1.
    return (luma - 16) / 219 * 255;
}

QString stream_colour(const QString &path)
{
    return describe(testsupport::streams_of_type(testsupport::probe(path), "video")[0].toObject());
}

QStringList frame_colours(const QString &path)
{
    QString out;
    testsupport::run("ffprobe",
                     {"-v", "error", "-select_streams", "v:0", "-show_entries",
                      "frame=color_range,color_space,color_primaries,color_transfer", "-of", "json",
                      path},
                     &out);
    QStringList colours;
    for (const auto &frame : QJsonDocument::fromJson(out.toUtf8()).object()["frames"].toArray())
        colours << describe(frame.toObject());
    return colours;
}

}  // namespace testsupport
