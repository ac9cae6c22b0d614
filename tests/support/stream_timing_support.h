#pragma once

#include "support/media_packets_support.h"

#include <QList>
#include <QString>

// What a receiver sees of an output's timing and buffering, as QtTest checks.
namespace testsupport {

constexpr double frame = 1.0 / 30;
constexpr double audio_frame = 1152.0 / 48000;  // one MPEG-1 Layer II frame
constexpr double tick = 1.0 / 90000;            // timestamp resolution of the stream

// From the first picture's start to the last one's end, in seconds.
double video_length(const QList<Packet> &video);

// Every picture exactly one frame after the one before.
void verify_frame_grid(const QList<Packet> &video);

// Audio frames follow each other without going back and without a hole (steps of one
// audio frame, give or take `slack`), and the sound ends with the picture.
void verify_audio_follows(const QList<Packet> &audio, const QList<Packet> &video, double slack);

// What a receiver's analyser checks, the H.264 buffer model over the whole file among
// them (the engine's stream check): every check passes.
void verify_stream_checks(const QString &path);

}  // namespace testsupport
