/*
 * Reads packet timing of a file's first video or audio stream from ffprobe's JSON. It derives that
 * stream's end and its largest hole. picture_at decodes one picture to a PNG in a temporary
 * directory and loads it. Every call starts a fresh ffprobe or ffmpeg.
 */
#include "support/media_packets_support.h"
#include "support/test_media.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

namespace testsupport {

QList<Packet> packets(const QString &path, const QString &stream_selector)
{
    QString out;
    testsupport::run("ffprobe",
                     {"-v", "error", "-select_streams", stream_selector + ":0", "-show_entries",
                      "packet=pts_time,duration_time", "-of", "json", path},
                     &out);
    QList<Packet> result;
    for (const auto &value : QJsonDocument::fromJson(out.toUtf8()).object()["packets"].toArray()) {
        const QJsonObject packet = value.toObject();
        // ffprobe's JSON gives times as strings; a missing field becomes 0.
        result.append({packet["pts_time"].toString().toDouble(),
                       packet["duration_time"].toString().toDouble()});
    }
    // ffprobe lists packets in decoding order, which differs from presentation order where
    // pictures are reordered.
    std::sort(result.begin(), result.end(),
              [](const Packet &a, const Packet &b) { return a.pts < b.pts; });
    return result;
}

double stream_end(const QString &path, const QString &stream_selector)
{
    const QList<Packet> list = packets(path, stream_selector);
    // An empty stream ends at 0.
    return list.isEmpty() ? 0 : list.last().pts + list.last().duration;
}

double largest_gap(const QList<Packet> &packets)
{
    double gap = 0;
    // The next start minus the previous end; an overlap gives a negative value that max leaves
    // out, e.g. 0.0 + 0.0333 then 0.1 gives 0.0667.
    for (int i = 1; i < packets.size(); ++i)
        gap = std::max(gap, packets[i].pts - (packets[i - 1].pts + packets[i - 1].duration));
    return gap;
}

// Decodes from the start (an output seek), which is exact where input seeking in
// a transport stream is not.
QImage picture_at(const QString &path, double seconds)
{
    // The PNG and its directory are removed when `dir` goes out of scope, after QImage has read
    // it; a failed decode gives a null QImage.
    QTemporaryDir dir;
    const QString png = dir.filePath("picture.png");
    testsupport::run("ffmpeg", {"-v", "error", "-y", "-i", path, "-ss", QString::number(seconds),
                                "-frames:v", "1", png});
    return QImage(png);
}

}  // namespace testsupport
