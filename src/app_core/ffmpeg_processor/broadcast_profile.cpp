#include "app_core/ffmpeg_processor/broadcast_profile.h"

namespace vaskel {
namespace broadcast_profile {

// Laid out as option / value pairs.
// clang-format off
const QStringList &video_settings()
{
    static const QStringList block{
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

const QString &convert_chain()
{
    // Frames flagged as interlaced are deinterlaced before the rate change (progressive
    // ones pass untouched); the sample aspect ratio is applied and the pixels marked
    // square before the fit, so an anamorphic picture is fitted by its display shape.
    // For a progressive square-pixel source both added steps leave every pixel as it is.
    static const QString chain =
        QStringLiteral("yadif=deint=interlaced,fps=30,scale=round(iw*sar):ih,setsar=1,"
                       "scale=1920:1080:force_original_aspect_ratio=decrease,"
                       "pad=1920:1080:(ow-iw)/2:(oh-ih)/2");
    return chain;
}

const QString &frame_chain()
{
    static const QString chain = QStringLiteral("fps=30,format=yuv420p");
    return chain;
}

const QStringList &silent_audio_input()
{
    static const QStringList block{"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"};
    return block;
}

}  // namespace broadcast_profile
}  // namespace vaskel
