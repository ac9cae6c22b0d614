/*
 * Replays the H.264 leaky-bucket buffer model over a file's first video stream. One ffmpeg run
 * with trace_headers gives the first buffering period's initial delay. One ffprobe run gives each
 * packet's decoding time and size. run then steps through the packets and tracks how full the
 * buffer is just before and just after each removal. If either source yields nothing, the Result
 * comes back with read false and its other fields at their defaults.
 */
#include "support/buffer_model_support.h"
#include "support/test_media.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>

namespace buffermodel {

namespace {

// initial_cpb_removal_delay of the first buffering period, in 90 kHz ticks.
std::optional<qint64> first_removal_delay(const QString &path)
{
    // trace_headers prints to stderr, so only err is kept and the exit code is ignored; a missing
    // match below is the failure signal.
    QString err;
    testmedia::run("ffmpeg",
                   {"-hide_banner", "-i", path, "-map", "0:v:0", "-c", "copy", "-bsf:v",
                    "trace_headers", "-frames:v", "1", "-f", "null", "-"},
                   nullptr, &err);
    // Takes the decimal value printed after the field's bit string, so a line ending in "= 90000"
    // gives 90000 ticks, one second; only the first match counts.
    static const QRegularExpression field(
        QStringLiteral("initial_cpb_removal_delay\\[0\\]\\s+[01]+ = ([0-9]+)"));
    const QRegularExpressionMatch match = field.match(err);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

}  // namespace

Result run(const QString &path, double bit_rate, double buffer_size)
{
    Result result;
    const std::optional<qint64> delay_ticks = first_removal_delay(path);
    QString out;
    testmedia::run("ffprobe",
                   {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=dts,size",
                    "-of", "json", path},
                   &out);
    const QJsonArray packets = QJsonDocument::fromJson(out.toUtf8()).object()["packets"].toArray();
    if (!delay_ticks || packets.isEmpty())
        return result;

    result.read = true;
    // Ticks to seconds, e.g. 90000 / 90000.0 = 1.0 s.
    result.initial_delay = *delay_ticks / 90000.0;
    result.access_units = packets.size();
    // Starting at opposite infinities lets the first packet set both extremes.
    result.max_fullness = -std::numeric_limits<double>::infinity();
    result.min_fullness = std::numeric_limits<double>::infinity();
    const qint64 first_dts = packets.first().toObject()["dts"].toVariant().toLongLong();
    double removed_bits = 0;
    for (const auto &value : packets) {
        const QJsonObject packet = value.toObject();
        // Each removal is the initial delay plus this packet's dts distance from the first, e.g.
        // 1.0 + 3003 / 90000 ≈ 1.0334 s.
        const double removal_time =
            result.initial_delay + (packet["dts"].toVariant().toLongLong() - first_dts) / 90000.0;
        const double unit_bits = packet["size"].toString().toDouble() * 8;
        // Bits arrived by the removal time minus bits already taken out; at 8e6 bit/s, 1.0 s and
        // nothing removed yet, this is 8e6, a fullness of 1.0 of an 8e6 buffer.
        const double before = bit_rate * removal_time - removed_bits;
        const double after = before - unit_bits;
        result.max_fullness = std::max(result.max_fullness, before / buffer_size);
        result.min_fullness = std::min(result.min_fullness, after / buffer_size);
        // A byte of slack for the rounding of the arithmetic, far below any real fault.
        result.overflowing_units += before > buffer_size + 8;
        // Negative after-removal level means the unit had not fully arrived when due; the same
        // 8-bit slack applies.
        result.underflowing_units += after < -8;
        removed_bits += unit_bits;
    }
    return result;
}

// Percentages get one decimal and the delay three; an unread result gets fixed text instead.
QString describe(const Result &result)
{
    if (!result.read)
        return QStringLiteral("no video packets or buffering period read");
    return QStringLiteral("max %1 %, min %2 %, %3 over, %4 under, delay %5 s, %6 units")
        .arg(result.max_fullness * 100, 0, 'f', 1)
        .arg(result.min_fullness * 100, 0, 'f', 1)
        .arg(result.overflowing_units)
        .arg(result.underflowing_units)
        .arg(result.initial_delay, 0, 'f', 3)
        .arg(result.access_units);
}

}  // namespace buffermodel
