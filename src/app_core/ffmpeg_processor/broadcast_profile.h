#pragma once

#include "app_core/ffmpeg_processor/video_colour.h"

#include <QString>
#include <QStringList>

namespace vaskel {

// The fixed encoder settings that every transport stream for the modulator is
// written with. Each command line inserts the blocks whole, always in the order
// video, audio, transport, followed only by the output path.
namespace broadcast_profile {

// H.264 Main 4.0, a key frame every 30 frames, constant 8000 kbit/s, starting with a
// full buffer, followed by the colour settings (32 arguments).
const QStringList &video_settings();

// The colour description written into every video stream: BT.709 matrix, primaries
// and transfer, limited range (8 arguments). Every segment of a sequence says the same.
const QStringList &colour_settings();

// The picture rate that the filter chains' "fps=30" sets.
constexpr int frames_per_second = 30;

// The pictures of one group, from a key picture to the next, as the video settings'
// "-g" fixes it.
int frames_per_gop();

// MPEG-1 Layer II, 256 kbit/s, 48 kHz, stereo (8 arguments).
const QStringList &audio_settings();

// MPEG-TS at a constant 10 Mbit/s, tables repeated (6 arguments).
const QStringList &transport_settings();

// Filter chain of the convert commands: interlaced frames deinterlaced, 30 fps from
// time 0, the picture as it is displayed fitted into 1920x1080 with its proportions
// kept, centred on black, and its colours brought to BT.709 SDR as `colour` requires.
// The chain of a BT.709 source (the default) changes no colour.
QString convert_chain(const VideoColour &colour = VideoColour());

// The fit into 1920x1080; a source in another matrix than BT.709, or in RGB, is
// converted to BT.709 limited range in the same scaling step.
QString fit_scale(const VideoColour &colour);

// Chain piece after the fit for BT.2020 sources: HDR (PQ, HLG) tone-mapped to SDR,
// SDR converted to BT.709 primaries and matrix. Empty for other sources.
QString wide_gamut_to_bt709(const VideoColour &colour);

// Chain piece that converts a standardised frame (a full-range BT.601 JPEG) to BT.709
// limited range.
const QString &photo_to_bt709();

// Filter chain of commands whose pictures are standardised 1920x1080 frames.
const QString &frame_chain();

// The input of a command that shows one standardised frame without end (6 arguments).
QStringList still_frame_input(const QString &frame);

// A second input of endless stereo silence at 48 kHz (4 arguments).
const QStringList &silent_audio_input();

}  // namespace broadcast_profile
}  // namespace vaskel
