#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>

// Colours of outputs read back as a receiver reads an HD stream: the decoded YCbCr
// samples, untouched by any converter, turned into RGB with the BT.709 limited-range
// equations whatever the stream's tags say.
namespace testsupport {

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

struct Ycbcr {
    double y = 0;
    double cb = 0;
    double cr = 0;
};

// One decoded picture of 8-bit 4:2:0 video, its samples as stored.
struct DecodedFrame {
    int width = 0;
    int height = 0;
    QByteArray planes;  // Y, then Cb, then Cr

    // Mean samples of the 16 x 16 block centred on `centre`.
    Ycbcr block(QPoint centre) const;
};

// Picture `frame` (counted from 0) of the first video stream; empty planes when the
// file cannot be decoded that far.
DecodedFrame decode_frame(const QString &path, int frame = 2);

// Full-range RGB (0..255) of limited-range BT.709 samples.
Rgb bt709_rgb(const Ycbcr &samples);

// Full-range grey level (0..255) of a limited-range luma sample.
double grey_level(double luma);

// The colour fields ffprobe reports for the first video stream, as
// "range matrix/primaries/transfer", e.g. "tv bt709/bt709/bt709".
QString stream_colour(const QString &path);

// The same for every decoded frame, which reads the colour description of the
// sequence parameter set that frame was decoded with; one entry per frame.
QStringList frame_colours(const QString &path);

}  // namespace testsupport
