#include "app_core/encoder/clock_text.h"
#include "app_core/ffmpeg_processor/broadcast_profile.h"
#include "app_core/ffmpeg_processor/media_processor.h"

namespace vaskel {

using namespace broadcast_profile;

namespace {

using Args = QStringList;

constexpr int still_unit_gops = 2;

double gop_seconds()
{
    return double(frames_per_gop()) / frames_per_second;
}

// A group file played `seconds` long: the file once and then again as often as needed.
Args looped_gop_input(const QString &gop, int seconds)
{
    const int repeats = qMax(1, qRound(seconds / gop_seconds()));
    return {"-stream_loop", QString::number(repeats - 1), "-i", gop};
}

}  // namespace

QStringList MediaProcessor::get_still_unit_command(const QString &encoder, const QString &frame,
                                                   const QString &unit)
{
    // The picture settings of the still-image segment command, so the groups are what
    // that command would have encoded; no sound, which the unit does not keep. Two
    // groups: the encoder ends a stream by bringing its buffer to rest, which can leave
    // the last group a little larger or smaller than the rate's worth of its time, so
    // the group to repeat is the first, with a whole group after it.
    Args args{encoder, "-y"};
    args << still_frame_input(frame);
    args << Args{"-t", seconds_text(still_unit_gops * gop_seconds())};
    args << Args{"-vf", frame_chain(), "-aspect", "16:9", "-map", "0:v:0"};
    args << video_settings() << transport_settings() << unit;
    return args;
}

QStringList MediaProcessor::get_gop_split_command(const QString &encoder, const QString &unit,
                                                  const QString &gop_pattern)
{
    // Every group starts with a key picture, where the segmenter cuts; each file's
    // timestamps start again at 0 so that a group can be looped on its own.
    Args args{encoder, "-y", "-i", unit, "-map", "0:v:0", "-c", "copy"};
    args << Args{"-f", "segment", "-segment_time", seconds_text(gop_seconds())};
    args << Args{"-reset_timestamps", "1", "-segment_format", "nut", gop_pattern};
    return args;
}

QStringList MediaProcessor::get_gop_loop_command(const QString &encoder, const QString &gop,
                                                 int seconds, const QString &segment)
{
    Args args{encoder, "-y"};
    args << looped_gop_input(gop, seconds) << silent_audio_input();
    args << Args{"-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
    args << audio_settings();
    args << Args{"-t", QString::number(seconds)};
    args << transport_settings() << segment;
    return args;
}

QStringList MediaProcessor::get_gop_piece_command(const QString &encoder, const QString &gop,
                                                  int seconds, const QString &piece)
{
    Args args{encoder, "-y"};
    args << looped_gop_input(gop, seconds);
    args << Args{"-map", "0:v:0", "-c:v", "copy", "-t", QString::number(seconds)};
    args << transport_settings() << piece;
    return args;
}

QStringList MediaProcessor::get_carousel_join_command(const QString &encoder,
                                                      const QString &piece_list,
                                                      const QString &audio_file,
                                                      const QString &output_file,
                                                      double total_duration)
{
    const QString audio =
        audio_file.isEmpty() ? QString() : validate_file(audio_file, AUDIO_EXTENSIONS);
    const bool with_audio = !audio.isEmpty();
    Args args{encoder, "-y", "-f", "concat", "-safe", "0", "-i", piece_list};
    if (with_audio)
        args << Args{"-stream_loop", "-1", "-i", audio};
    args << Args{"-map", "0:v:0"};
    if (with_audio)
        args << Args{"-map", "1:a:0"};
    args << Args{"-c:v", "copy"};
    if (with_audio) {
        // The sound as the carousel command encodes it.
        args << audio_settings();
        args << Args{"-af", "asetpts=N/SR/TB", "-shortest"};
    }
    args << Args{"-t", seconds_text(total_duration)};
    args << transport_settings() << output_file;
    return args;
}

}  // namespace vaskel
