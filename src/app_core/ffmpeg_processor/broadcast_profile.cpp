#include "app_core/ffmpeg_processor/broadcast_profile.h"

namespace vaskel {
namespace broadcast_profile {

// Laid out as option / value pairs.
// clang-format off
const QStringList &video_settings()
{
    static const QStringList block = QStringList{
        "-c:v", "libx264",
        "-profile:v", "main",
        "-level", "4.0",
        "-g", "30",
        "-keyint_min", "30",
        "-bsf:v", "h264_mp4toannexb",
        "-b:v", "8000k",
        "-minrate", "8000k",
        "-maxrate", "8000k",
        "-bufsize", "8000k",
        "-nal-hrd", "cbr",
        // Start with a full buffer, as a steady stream runs: joined segments then keep
        // the buffer model of the whole file within its bounds.
        "-x264-params", "vbv-init=1",
    } + colour_settings();
    return block;
}

const QStringList &colour_settings()
{
    static const QStringList block{
        "-colorspace", "bt709",
        "-color_primaries", "bt709",
        "-color_trc", "bt709",
        "-color_range", "tv",
    };
    return block;
}

const QStringList &audio_settings()
{
    static const QStringList block{
        "-c:a", "mp2",
        "-b:a", "256k",
        "-ar", "48000",
        "-ac", "2",
    };
    return block;
}

const QStringList &transport_settings()
{
    static const QStringList block{
        "-f", "mpegts",
        "-muxrate", "10M",
        "-mpegts_flags", "resend_headers",
    };
    return block;
}
// clang-format on

int frames_per_gop()
{
    const QStringList &video = video_settings();
    return video.at(video.indexOf(QLatin1String("-g")) + 1).toInt();
}

namespace {

// Names of the scaler's YCbCr matrices for the encoder's names of the matrices that it
// converts.
QString scaler_matrix(const QString &matrix)
{
    if (matrix == QLatin1String("smpte240m") || matrix == QLatin1String("fcc"))
        return matrix;
    return QStringLiteral("bt601");  // bt470bg and smpte170m: the same coefficients
}

// The encoder's name when the colour filter knows it, else `fallback`.
QString known_or(const QString &name, const QStringList &known, const QString &fallback)
{
    return known.contains(name) ? name : fallback;
}

}  // namespace

QString convert_chain(const VideoColour &colour)
{
    // Frames flagged as interlaced are deinterlaced before the rate change (progressive
    // ones pass untouched); the sample aspect ratio is applied and the pixels marked
    // square before the fit, so an anamorphic picture is fitted by its display shape.
    // For a progressive square-pixel source both added steps leave every pixel as it is.
    // The picture starts at 0 (a source whose sound starts first gets its first frame
    // repeated until its picture begins), so every segment has the same layout and a
    // join places the segments' pictures end to end.
    QStringList steps{QStringLiteral("yadif=deint=interlaced"),
                      QStringLiteral("fps=30:start_time=0"),
                      QStringLiteral("scale=round(iw*sar):ih"),
                      QStringLiteral("setsar=1"),
                      fit_scale(colour),
                      QStringLiteral("pad=1920:1080:(ow-iw)/2:(oh-ih)/2")};
    // After the pad the HDR work is done on at most 1920x1080 at 30 fps, whatever the
    // source's size and rate.
    const QString gamut = wide_gamut_to_bt709(colour);
    if (!gamut.isEmpty())
        steps << gamut;
    return steps.join(QLatin1Char(','));
}

QString fit_scale(const VideoColour &colour)
{
    QString step = QStringLiteral("scale=1920:1080:force_original_aspect_ratio=decrease");
    if (colour.path() != ColourPath::matrix)
        return step;
    // The scaler takes the matrix from these options, not from the frames, so an
    // untagged SD source is converted as the BT.601 picture that it is.
    if (!colour.rgb()) {
        step += QStringLiteral(":in_color_matrix=%1:in_range=%2")
                    .arg(scaler_matrix(colour.effective_matrix()),
                         colour.full_range() ? QStringLiteral("pc") : QStringLiteral("tv"));
    }
    return step + QStringLiteral(":out_color_matrix=bt709:out_range=tv");
}

QString wide_gamut_to_bt709(const VideoColour &colour)
{
    const ColourPath path = colour.path();
    if (path != ColourPath::wide_gamut && path != ColourPath::tone_map)
        return QString();
    // The source is described to the filter from the probe, so untagged frames and
    // frames whose tags a filter dropped are read the same way.
    const QString source =
        QStringLiteral("min=%1:pin=%2:rin=%3")
            .arg(known_or(colour.matrix, {"bt709", "bt470bg", "smpte170m", "bt2020nc", "bt2020c"},
                          "bt2020nc"),
                 known_or(colour.primaries, {"bt709", "bt470bg", "smpte170m", "bt2020"}, "bt2020"),
                 colour.full_range() ? QStringLiteral("pc") : QStringLiteral("tv"));
    if (path == ColourPath::wide_gamut) {
        return QStringLiteral("zscale=tin=%1:%2:t=bt709:p=bt709:m=bt709:r=tv,format=yuv420p")
            .arg(known_or(colour.transfer, {"bt709", "smpte170m", "bt2020-10", "bt2020-12"},
                          "bt709"),
                 source);
    }
    // Linear light with 1.0 at 100 nits, the SDR white; primaries converted there.
    // Mobius leaves everything up to 50 nits as it is and rolls brighter light off
    // towards the peak (from the stream's light-level data, else 1000 nits), so a
    // 100-nit white stays near white and BT.2408's 203-nit reference white comes out
    // at 95 %. The tone mapper scales each pixel by one factor, which keeps its hue.
    return QStringLiteral("zscale=tin=%1:%2:t=linear:npl=100:p=bt709,format=gbrpf32le,"
                          "tonemap=tonemap=mobius:param=0.5,zscale=t=bt709:m=bt709:r=tv,"
                          "format=yuv420p")
        .arg(colour.transfer, source);
}

const QString &photo_to_bt709()
{
    static const QString step = QStringLiteral(
        "scale=in_color_matrix=bt601:in_range=pc:out_color_matrix=bt709:out_range=tv");
    return step;
}

const QString &frame_chain()
{
    // The pixel format is set before the rate: each picture is converted once and then
    // repeated, not converted again for every repetition. The frames are the same.
    static const QString chain = photo_to_bt709() + QStringLiteral(",format=yuv420p,fps=30");
    return chain;
}

QStringList still_frame_input(const QString &frame)
{
    // Read once a second and repeated by the chain's rate change, the picture is
    // decoded a thirtieth as often as at the reader's default 25 a second, with the
    // same frames coming out of the chain.
    return {"-loop", "1", "-framerate", "1", "-i", frame};
}

const QStringList &silent_audio_input()
{
    static const QStringList block{"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"};
    return block;
}

}  // namespace broadcast_profile
}  // namespace vaskel
