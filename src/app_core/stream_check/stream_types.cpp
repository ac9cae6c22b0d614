/*
 * Classifies PMT stream type codes as video or audio and turns type codes and decoded format
 * fields into the short Spanish names the reports show. Every lookup has a fallback: an unknown
 * type, chroma code or audio mode still yields a name instead of failing.
 */
#include "app_core/stream_check/stream_types.h"

namespace vaskel::stream_types {

bool is_video(int t)
{
    return t == 0x01 || t == 0x02 || t == 0x10 || t == kH264 || t == 0x24 || t == 0x42 || t == 0xea;
}

bool is_audio(int t)
{
    // Every MPEG audio type also counts as audio, so callers need not test `is_mpeg_audio`
    // separately.
    return is_mpeg_audio(t) || t == 0x0f || t == 0x11 || t == 0x1c || t == 0x81 || t == 0x87;
}

bool is_mpeg_audio(int t)
{
    return t == kMpeg1Audio || t == kMpeg2Audio;
}

QString name(int t)
{
    switch (t) {
    case 0x01:
        return QStringLiteral("MPEG-1 vídeo");
    case 0x02:
        return QStringLiteral("MPEG-2 vídeo");
    case 0x10:
        return QStringLiteral("MPEG-4 vídeo");
    case kH264:
        return QStringLiteral("H.264");
    case 0x24:
        return QStringLiteral("H.265");
    case 0x42:
        return QStringLiteral("AVS vídeo");
    case 0xea:
        return QStringLiteral("VC-1");
    case kMpeg1Audio:
        return QStringLiteral("MPEG-1 audio");
    case kMpeg2Audio:
        return QStringLiteral("MPEG-2 audio");
    case 0x0f:
        return QStringLiteral("AAC");
    case 0x11:
        return QStringLiteral("AAC LATM");
    case 0x1c:
        return QStringLiteral("MPEG-4 audio");
    case 0x81:
        return QStringLiteral("AC-3");
    case 0x87:
        return QStringLiteral("E-AC-3");
    default:
        break;
    }
    // Fallback for unnamed types, at least two lower-case hex digits, e.g. 6 gives "tipo 0x06".
    return QStringLiteral("tipo 0x%1").arg(t, 2, 16, QLatin1Char('0'));
}

// `version` uses 25 to mean 2.5; layers 1, 2 and 3 map to "I", "II" and "III", e.g. version 1,
// layer 2 gives "MPEG-1 Capa II".
QString mpeg_audio_name(int version, int layer)
{
    const QString layers[] = {QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III")};
    const QString v = version == 25 ? QStringLiteral("2.5") : QString::number(version);
    return QStringLiteral("MPEG-%1 Capa %2").arg(v, layers[(layer - 1) % 3]);
}

QString chroma_name(int idc)
{
    switch (idc) {
    case 0:
        return QStringLiteral("4:0:0");
    case 1:
        return QStringLiteral("4:2:0");
    case 2:
        return QStringLiteral("4:2:2");
    case 3:
        return QStringLiteral("4:4:4");
    default:
        break;
    }
    // An unknown code is shown with its number, e.g. 7 gives "formato 7".
    return QStringLiteral("formato %1").arg(idc);
}

QString audio_mode_name(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("estéreo");
    case 1:
        return QStringLiteral("estéreo conjunto");
    case 2:
        return QStringLiteral("dos canales");
    default:
        break;
    }
    // Modes 0 to 2 have their own names; every other value, the single-channel case included,
    // reads as "mono".
    return QStringLiteral("mono");
}

}  // namespace vaskel::stream_types
