#pragma once

#include <QString>
#include <QStringList>

namespace vaskel {

// The fixed encoder settings that every transport stream for the modulator is
// written with. Each command line inserts the blocks whole, always in the order
// video, audio, transport, followed only by the output path.
namespace broadcast_profile {

// H.264 Main 4.0, a key frame every 30 frames, constant 8000 kbit/s (22 arguments).
const QStringList &video_settings();

// MPEG-1 Layer II, 256 kbit/s, 48 kHz, stereo (8 arguments).
const QStringList &audio_settings();

// MPEG-TS at a constant 10 Mbit/s, tables repeated (6 arguments).
const QStringList &transport_settings();

// Filter chain of the convert commands: interlaced frames deinterlaced, 30 fps, the
// picture as it is displayed fitted into 1920x1080 with its proportions kept,
// centred on black.
const QString &convert_chain();

// Filter chain of commands whose pictures are already 1920x1080 frames.
const QString &frame_chain();

// A second input of endless stereo silence at 48 kHz (4 arguments).
const QStringList &silent_audio_input();

}  // namespace broadcast_profile
}  // namespace vaskel
