#pragma once

#include <QString>

#include <optional>

namespace vaskel {

// What a source's picture needs on its way to the broadcast picture, which is always
// BT.709 (matrix, primaries and transfer), SDR, limited range.
enum class ColourPath {
    as_is,       // BT.709 YCbCr: the picture is left as it is
    matrix,      // another YCbCr matrix (BT.601 SD above all) or RGB: coefficients converted
    wide_gamut,  // BT.2020 SDR: primaries and matrix converted
    tone_map,    // HDR (PQ or HLG): tone-mapped to SDR BT.709
};

// The colour description of a video stream as the encoder program reports it, e.g.
// "yuv420p10le(tv, bt2020nc/bt2020/smpte2084, progressive), 3840x2160". Names are the
// encoder's own; a property that the stream does not give is empty. A default-made
// description says nothing and is taken as BT.709.
struct VideoColour {
    QString pixel_format;  // "yuv420p", "yuvj420p", "yuv420p10le", "rgb24", ...
    QString range;         // "tv" or "pc"
    QString matrix;        // "bt709", "bt470bg", "smpte170m", "bt2020nc", ...
    QString primaries;     // "bt709", "bt470bg", "bt2020", ...
    QString transfer;      // "bt709", "smpte2084", "arib-std-b67", ...
    int width = 0;
    int height = 0;

    // Pictures below 720 lines are standard definition: untagged, they are BT.601.
    bool standard_definition() const { return height > 0 && height < 720; }
    bool rgb() const;
    bool full_range() const;
    // The YCbCr matrix the samples were made with: the tagged one, else BT.601 for
    // standard definition and BT.709 for anything larger or of unknown size.
    QString effective_matrix() const;
    ColourPath path() const;
};

// The description of the first video stream in the encoder's diagnostic text for an
// input ("Stream #0:0...: Video: ..."); no value when the text holds no video stream.
std::optional<VideoColour> video_colour_from_diagnostics(const QString &diagnostics);

}  // namespace vaskel
