#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Real media made at test time with ffmpeg's lavfi sources and Qt's painter, and
// facts about outputs read back with ffprobe.
namespace testsupport {

// Runs a program with arguments and waits; returns the exit code (-1 if it could not
// start). Standard output and error are returned through the optional pointers.
int run(const QString &program, const QStringList &args, QString *out = nullptr,
        QString *err = nullptr, int timeout_ms = 120000);

// A clip of `seconds` with a moving test pattern, at w x h and `fps`, with a sine
// tone when `with_audio`. The container follows the file extension.
void make_clip(const QString &path, double seconds, int w = 160, int h = 120,
               bool with_audio = true, int fps = 25);

// A picture of w x h drawn with Qt (a coloured frame and a diagonal), saved in the
// format of the file extension.
void make_image(const QString &path, int w, int h, const QString &color = "#3366cc");

// A sine tone of `seconds` in the format of the file extension.
void make_audio(const QString &path, double seconds);

// ffprobe -show_format -show_streams as JSON.
QJsonObject probe(const QString &path);
QJsonArray streams_of_type(const QJsonObject &probe, const QString &codec_type);

// Packet timestamps (pts_time in seconds) of the first stream of a kind ("v" or "a").
QList<double> packet_times(const QString &path, const QString &stream_selector);

// Whether a process whose command line contains `needle` is still running.
bool process_running(const QString &needle);

// Children of this process that have ended but were never reaped.
int zombie_children();

}  // namespace testsupport
