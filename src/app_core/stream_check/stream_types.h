#pragma once

#include <QString>

// PMT stream types and the names the stream check shows for streams and their formats.
namespace vaskel::stream_types {

constexpr int kH264 = 0x1b;
constexpr int kMpeg1Audio = 0x03;
constexpr int kMpeg2Audio = 0x04;

bool is_video(int stream_type);
bool is_audio(int stream_type);
bool is_mpeg_audio(int stream_type);

// "H.264", "AAC", ... or "tipo 0x06" for a type without a name here.
QString name(int stream_type);

// "MPEG-1 Capa II", "MPEG-2 Capa III", ...
QString mpeg_audio_name(int version, int layer);

// "4:2:0" for chroma_format_idc 1, and so on.
QString chroma_name(int chroma_format_idc);

// "estéreo", "estéreo conjunto", "dos canales", "mono".
QString audio_mode_name(int mode);

}  // namespace vaskel::stream_types
