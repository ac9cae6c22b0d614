#pragma once

#include "app_core/ffmpeg_processor/video_colour.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vaskel {

class ChildSlot;

extern const QStringList IMAGE_EXTENSIONS;  // ".png", ".jpg", ".jpeg", ".bmp"
extern const QStringList VIDEO_EXTENSIONS;  // ".mp4", ".avi", ".mkv", ".mov", ".ts", ".wmv", ".flv"
extern const QStringList AUDIO_EXTENSIONS;  // ".mp3", ".wav", ".aac", ".ogg", ".m4a"

// Extension of the last path component from its last dot on, lower-cased; empty
// when the component has no dot after its leading dots.
QString extension_of(const QString &path);
bool is_image_path(const QString &path);

// Whether the encoder's diagnostic text describes an audio stream: a line
// "Stream #i:j...: Audio:", not merely "Audio:" somewhere, as in a title.
bool has_audio_stream_line(const QString &diagnostics);

// The media engine's static operations. Errors are EngineError / ValidationError.
class MediaProcessor {
public:
    // Empty path: returns an empty string (no file) without error. Otherwise the
    // absolute, textually normalised path of an acceptable regular file; throws
    // ValidationError with the Spanish message when it is refused.
    static QString validate_file(const QString &filepath, const QStringList &allowed_exts = {});

    // Whole seconds of a video or audio file; no value for images, for anything but
    // an existing regular file, and on any failure (5 seconds at most).
    static std::optional<double> get_media_duration(const QString &filepath);

    // What one run of the encoder on a file ("-hide_banner -i") tells about its streams.
    struct StreamFacts {
        bool has_audio = false;    // an audio stream is described ("Stream #i:j...: Audio:")
        VideoColour video_colour;  // of the first video stream; empty when none is described
    };
    // Asks the encoder about a file that the caller has validated. With a `slot` the
    // probe is the job's current child, so that the job's stop ends it; a stop that
    // came before means no probe. Never throws: when the encoder cannot be run, is
    // stopped or takes more than 30 seconds, the facts are empty.
    static StreamFacts probe_streams(const QString &filepath, ChildSlot *slot = nullptr);

    // Whether probe_streams finds an audio stream.
    static bool has_audio(const QString &filepath, ChildSlot *slot = nullptr);

    // The convert commands bring the picture to BT.709 SDR as `colour` (from
    // probe_streams) requires; the default describes a BT.709 source. `audio_gain`: a
    // filter chain that brings the sound to a loudness norm (loudness_gain_filter);
    // empty leaves the sound's level as it is.
    static QStringList get_convert_command(const QString &input_file, const QString &output_file,
                                           const VideoColour &colour = VideoColour(),
                                           const QString &audio_gain = QString());
    static QStringList
    get_convert_command_with_silent_audio(const QString &input_file, const QString &output_file,
                                          const VideoColour &colour = VideoColour());
    // `total_duration`: the seconds the output lasts, the frames' count times their
    // display time. `audio_gain`: as for the convert commands, applied to the looping
    // sound. Without an audio file the carousel has no audio stream, or with
    // `silent_track` a silent one in the profile's audio format.
    static QStringList get_carousel_command(const QString &concat_file, const QString &audio_file,
                                            const QString &output_file, double total_duration,
                                            const QString &audio_gain = QString(),
                                            bool silent_track = false);
    static QStringList get_still_image_segment_command(const QString &encoder, const QString &frame,
                                                       int image_duration, const QString &segment);
    static QStringList get_join_command(const QString &encoder, const QString &segment_list,
                                        const QString &output_file);

    // A still shown for whole seconds without encoding every second of it: the frame is
    // encoded once as two groups of pictures (the unit, video only), the unit's groups
    // are cut out by stream copy into NUT files, which keep their bytes and timestamps
    // exactly, and a group that can be repeated (see repeatable_gop.h) is played over
    // and over by stream copy beside silence encoded for the whole length.
    static QStringList get_still_unit_command(const QString &encoder, const QString &frame,
                                              const QString &unit);
    // `gop_pattern`: the groups' file names with a printf-style number, e.g. "gop_%03d.nut".
    static QStringList get_gop_split_command(const QString &encoder, const QString &unit,
                                             const QString &gop_pattern);
    // `seconds`: a whole number of groups' time.
    static QStringList get_gop_loop_command(const QString &encoder, const QString &gop, int seconds,
                                            const QString &segment);
    // The same repetition without sound: one picture's piece of a repeated carousel.
    static QStringList get_gop_piece_command(const QString &encoder, const QString &gop,
                                             int seconds, const QString &piece);
    // Joins the pieces of a repeated carousel (`piece_list`: a segment list with their
    // lengths) by copy, with the looping audio encoded under them as the carousel
    // command does, ending at `total_duration`. Validates `audio_file` as
    // get_carousel_command does.
    static QStringList get_carousel_join_command(const QString &encoder, const QString &piece_list,
                                                 const QString &audio_file,
                                                 const QString &output_file, double total_duration);

    // Standardised 1920x1080 JPEG frames in temp_dir, in input order, named
    // "frame_NNNN.jpg" after each picture's index in `image_files` (four digits at
    // least, zero-padded: frame_0000.jpg), each picture turned upright by its EXIF
    // orientation; undecodable pictures are skipped. Throws ValidationError for a refused file or a
    // stored size over 16384 on a side, and EngineError naming the frame when a frame cannot be
    // written.
    static QStringList prepare_images_for_carousel(const QStringList &image_files,
                                                   const QString &temp_dir);

    // Writes the carousel list and returns its path ("concat_carousel.txt" in
    // temp_dir, or a new owner-only .txt in the system temporary directory that the
    // caller removes). Throws EngineError for a path holding a line break or a list
    // that cannot be written.
    static QString generate_carousel_concat_file(const QStringList &image_files,
                                                 double duration_per_image = 5,
                                                 const QString &temp_dir = QString());

    // Writes the segment list to `list_path`: each segment's file line and, when
    // `lengths` holds one length per segment, a duration line with its length in
    // seconds (its picture's length), so a join places each segment's picture right
    // after the one before; with any other `lengths`, file lines only.
    // Throws EngineError like generate_carousel_concat_file.
    static void write_segment_list(const QString &list_path, const QStringList &segments,
                                   const QList<double> &lengths = {});
};

}  // namespace vaskel
