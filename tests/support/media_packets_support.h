#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Packet timing and decoded pictures of outputs, read back with ffprobe / ffmpeg.
namespace testsupport {

struct Packet {
    double pts = 0;       // seconds
    double duration = 0;  // seconds
};

// Packets of the first stream of a kind ("v" or "a"), in presentation order. Reads
// ffprobe's JSON, which stays parseable whatever side data a packet carries.
QList<Packet> packets(const QString &path, const QString &stream_selector);

// Presentation end of the first stream of a kind: last pts plus its duration.
double stream_end(const QString &path, const QString &stream_selector);

// Largest hole between the end of one packet and the start of the next.
double largest_gap(const QList<Packet> &packets);

// The decoded picture shown at `seconds` into the first video stream.
QImage picture_at(const QString &path, double seconds);

}  // namespace testsupport
