#include "app_core/encoder/clock_text.h"
#include "app_core/encoder/encoder_program.h"
#include "app_core/ffmpeg_processor/broadcast_profile.h"
#include "app_core/ffmpeg_processor/media_processor.h"

namespace vaskel {

using namespace broadcast_profile;

namespace {

using Args = QStringList;

// The picture settings shared by both convert commands.
Args convert_picture_settings(const VideoColour &colour)
{
    return {"-vf", convert_chain(colour), "-aspect", "16:9", "-pix_fmt", "yuv420p"};
}

}  // namespace

QStringList MediaProcessor::get_convert_command(const QString &input_file,
                                                const QString &output_file,
                                                const VideoColour &colour,
                                                const QString &audio_gain)
{
    const QString input = validate_file(input_file, VIDEO_EXTENSIONS);
    // The sound is read from a second opening of the same file. With one opening the
    // picture only ends once the whole file has been read, so a soundtrack longer than
    // the picture would be encoded to its end before -shortest could cut it; read
    // apart, the sound is taken only as far as the picture goes.
    Args args{locate_encoder(), "-y", "-i", input, "-i", input};
    args << convert_picture_settings(colour);
    // The trailing "?" keeps a source without sound from being an error.
    args << Args{"-map", "0:v:0", "-map", "1:a:0?"};
    args << video_settings() << audio_settings();
    // Sound that starts after the picture is preceded by silence from 0, as the silent
    // track of every other segment is, so all segments share one layout; sound shorter
    // than the picture is padded with silence and the segment ends with the picture, so
    // a joined sequence has no hole in its audio.
    // The gain stands before the padding: the silence added stays silence.
    const QString gain = audio_gain.isEmpty() ? QString() : audio_gain + QLatin1Char(',');
    args << Args{"-af", "aresample=async=1:first_pts=0," + gain + "apad", "-shortest"};
    args << transport_settings() << output_file;
    return args;
}

QStringList MediaProcessor::get_convert_command_with_silent_audio(const QString &input_file,
                                                                  const QString &output_file,
                                                                  const VideoColour &colour)
{
    const QString input = validate_file(input_file, VIDEO_EXTENSIONS);
    Args args{locate_encoder(), "-y", "-i", input};
    args << silent_audio_input() << convert_picture_settings(colour);
    args << Args{"-map", "0:v:0", "-map", "1:a:0"};
    args << video_settings() << audio_settings();
    args << Args{"-shortest"};  // the endless silence stops with the video
    args << transport_settings() << output_file;
    return args;
}

QStringList MediaProcessor::get_carousel_command(const QString &concat_file,
                                                 const QString &audio_file,
                                                 const QString &output_file, double total_duration,
                                                 const QString &audio_gain, bool silent_track)
{
    const QString encoder = locate_encoder();
    const QString audio =
        audio_file.isEmpty() ? QString() : validate_file(audio_file, AUDIO_EXTENSIONS);
    const bool with_audio = !audio.isEmpty();

    Args args{encoder, "-y", "-f", "concat", "-safe", "0", "-i", concat_file};
    const bool with_silence = !with_audio && silent_track;
    if (with_audio)
        args << Args{"-stream_loop", "-1", "-i", audio};  // repeats without end
    else if (with_silence)
        args << silent_audio_input();
    args << Args{"-map", "0:v:0"};
    if (with_audio || with_silence)
        args << Args{"-map", "1:a:0"};
    args << Args{"-vf", frame_chain()};
    args << video_settings();
    if (with_audio) {
        args << audio_settings();
        // Each restart of the looped file would leave a hole of the decoder's delay
        // (an audible click); numbering the samples anew keeps the sound seamless. The
        // gain follows, the same on every round, so the song is brought to the norm
        // once for all of them.
        const QString gain = audio_gain.isEmpty() ? QString() : QLatin1Char(',') + audio_gain;
        args << Args{"-af", "asetpts=N/SR/TB" + gain};
        args << Args{"-shortest"};  // the looping audio ends with the pictures
    } else if (with_silence) {
        args << audio_settings();  // the endless silence ends at the "-t" below
    }
    // The list names the last frame twice so that its display time counts, which would
    // add one frame; the output ends at exactly the pictures' total time.
    args << Args{"-t", seconds_text(total_duration)};
    args << transport_settings() << output_file;
    return args;
}

// No "-shortest": the "-t" after both inputs bounds the output.
QStringList MediaProcessor::get_still_image_segment_command(const QString &encoder,
                                                            const QString &frame,
                                                            int image_duration,
                                                            const QString &segment)
{
    Args args{encoder, "-y"};
    args << still_frame_input(frame) << silent_audio_input();
    args << Args{"-t", QString::number(image_duration)};
    args << Args{"-vf", frame_chain(), "-aspect", "16:9"};
    args << Args{"-map", "0:v:0", "-map", "1:a:0"};
    args << video_settings() << audio_settings() << transport_settings() << segment;
    return args;
}

// The pictures are copied, not encoded again. Each segment's sound is a
// few milliseconds longer than its picture (the audio encoder's delay and whole audio
// frames), so the sound is laid out anew on the joined timeline: overlaps at the seams
// are trimmed and holes filled with silence, sample by sample, and encoded once more
// as one continuous track. At the resampler's default threshold of 0.1 s the overlaps
// would pile up instead; 1 ms is far above the rounding of packet timestamps.
QStringList MediaProcessor::get_join_command(const QString &encoder, const QString &segment_list,
                                             const QString &output_file)
{
    Args args{encoder, "-y", "-f", "concat", "-safe", "0", "-i", segment_list};
    args << Args{"-c:v", "copy"} << audio_settings();
    args << Args{"-af", "aresample=async=1:min_hard_comp=0.001:first_pts=0"};
    args << transport_settings() << output_file;
    return args;
}

}  // namespace vaskel
