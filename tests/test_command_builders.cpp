/*
 * Checks each argument list the media processor builds against a list assembled here from shared
 * pieces: encoder settings, then the 8 BT.709 colour settings, then sound, then transport
 * settings, with the output path last. Before each test, init() makes a fresh temporary directory,
 * makes it the current one and puts four placeholder inputs in it, so relative names resolve there
 * and the builders' file checks pass. The colour tests build a VideoColour by hand and expect only
 * the text after "-vf" to change. The refusal tests expect a ValidationError carrying the exact
 * message and no list.
 */
#include "app_core/encoder/encoder_program.h"
#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/settings/stream_identity.h"

#include <QtTest>

using namespace vaskel;

namespace {

// The encoder's settings (starting with a full buffer), then the BT.709 limited-range
// colour description.
// clang-format off
const QStringList video_settings{
    "-c:v", "libx264", "-profile:v", "main", "-level", "4.0", "-g", "30", "-keyint_min", "30",
    "-bsf:v", "h264_mp4toannexb", "-b:v", "8000k", "-minrate", "8000k", "-maxrate", "8000k",
    "-bufsize", "8000k", "-nal-hrd", "cbr", "-x264-params", "vbv-init=1",
    "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
    "-color_range", "tv"};
// clang-format on
const QStringList audio_settings{"-c:a", "mp2", "-b:a", "256k", "-ar", "48000", "-ac", "2"};
// Always the last group before the output path; the stream identity test relies on the output path
// being the very last element.
const QStringList transport_settings{"-f",  "mpegts",        "-muxrate",
                                     "10M", "-mpegts_flags", "resend_headers"};
// Interlaced frames deinterlaced, the picture from time 0, the display aspect applied,
// then the fit. This is the chain of a BT.709 source, which converts no colour.
const QString convert_chain =
    "yadif=deint=interlaced,fps=30:start_time=0,scale=round(iw*sar):ih,setsar=1,"
    "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2";
// Standardised frames are full-range BT.601 JPEG pictures.
const QString frame_chain = "scale=in_color_matrix=bt601:in_range=pc:out_color_matrix=bt709:"
                            "out_range=tv,format=yuv420p,fps=30";

// A Windows-style output path enters every command exactly as passed.
const QString output = "C:\\Salida\\Video01.ts";

// Creates a one-byte file so the path exists as a regular file with content when a builder checks
// its inputs.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

}  // namespace

// Each slot builds commands only and compares lists; no encoder is run, so the tests check
// argument order and spelling, not what the encoder does with them.
class TestCommandBuilders : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void convert_command();
    void convert_command_with_silent_audio();
    void convert_chain_follows_the_source_colour_data();
    void convert_chain_follows_the_source_colour();
    void carousel_command_without_audio();
    void carousel_command_with_audio();
    void still_image_segment_command();
    void join_command();
    void loudness_gain_in_the_sound_filters();
    void carousel_silent_track();
    void stream_identity_before_the_output_data();
    void stream_identity_before_the_output();
    void repeated_still_commands();
    void refused_inputs_build_nothing_data();
    void refused_inputs_build_nothing();

private:
    // Held by pointer so init() can replace it with a new directory before every test and
    // cleanup() can delete it afterwards.
    std::unique_ptr<QTemporaryDir> dir;
    // Working directory from before init(), restored by cleanup() so later tests and the test
    // runner see the usual one.
    QString previous_cwd;
    // The located encoder program, expected as the first element of every command whose builder
    // does not take the program as an argument.
    QString encoder;
};

void TestCommandBuilders::init()
{
    // A new directory per test keeps files made by one test out of the next.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    previous_cwd = QDir::currentPath();
    // Relative inputs such as "clip.mp4" must resolve into the temporary directory, where the
    // builders turn them into absolute paths.
    QVERIFY(QDir::setCurrent(dir->path()));
    encoder = locate_encoder();
    // "nada.mp4" and "nada.mp3" are left out on purpose: the refusal rows rely on them not
    // existing.
    for (const QString name : {"clip.mp4", "old.FLV", "song.mp3", "frame.jpg"})
        touch(dir->filePath(name));
}

void TestCommandBuilders::cleanup()
{
    // The current directory is moved out before the temporary directory is deleted, so it is not
    // deleted while still current.
    QDir::setCurrent(previous_cwd);
    dir.reset();
}

void TestCommandBuilders::convert_command()
{
    // A relative input enters as its absolute path.
    const QStringList args = MediaProcessor::get_convert_command("clip.mp4", output);
    // The same file is opened twice: its picture is mapped from input 0 and its sound from input
    // 1; the "?" lets the encode go on when the file has no sound, and apad with -shortest makes
    // the sound last as long as the picture.
    const QStringList expected =
        QStringList{encoder,    "-y",
                    "-i",       dir->filePath("clip.mp4"),
                    "-i",       dir->filePath("clip.mp4"),
                    "-vf",      convert_chain,
                    "-aspect",  "16:9",
                    "-pix_fmt", "yuv420p",
                    "-map",     "0:v:0",
                    "-map",     "1:a:0?"}
        + video_settings + audio_settings
        + QStringList{"-af", "aresample=async=1:first_pts=0,apad", "-shortest"} + transport_settings
        + QStringList{output};
    QCOMPARE(args, expected);
    // 16 leading elements, 32 of video, 8 of audio, 3 of sound filter and -shortest, 6 of
    // transport and the output give 66.
    QCOMPARE(args.size(), 66);
    // No state: the same arguments give the same list.
    QCOMPARE(MediaProcessor::get_convert_command("clip.mp4", output), args);
    // Any video extension, in any case.
    QCOMPARE(MediaProcessor::get_convert_command("old.FLV", output).at(3),
             dir->filePath("old.FLV"));
}

void TestCommandBuilders::convert_command_with_silent_audio()
{
    const QStringList args =
        MediaProcessor::get_convert_command_with_silent_audio(dir->filePath("clip.mp4"), output);
    // Input 1 is a generated silent stereo track at 48 kHz, so "1:a:0" has no "?": it always
    // exists, and no sound filter is needed.
    const QStringList expected =
        QStringList{encoder,    "-y",          "-i",      dir->filePath("clip.mp4"),
                    "-f",       "lavfi",       "-i",      "anullsrc=r=48000:cl=stereo",
                    "-vf",      convert_chain, "-aspect", "16:9",
                    "-pix_fmt", "yuv420p",     "-map",    "0:v:0",
                    "-map",     "1:a:0"}
        + video_settings + audio_settings + QStringList{"-shortest"} + transport_settings
        + QStringList{output};
    QCOMPARE(args, expected);
    // 18 leading elements + 32 + 8 + 1 for -shortest + 6 + 1 output = 66, the same count as the
    // plain convert command.
    QCOMPARE(args.size(), 66);
}

void TestCommandBuilders::convert_chain_follows_the_source_colour_data()
{
    // The source as the probe describes it: pixel format, range, matrix/primaries/
    // transfer (empty: not given), size; and the chain after "-vf".
    QTest::addColumn<QString>("pixel_format");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("chain");

    // The fit without the final pad: matrix conversion options are appended to the options of the
    // last scale filter, so the colour change happens in the same scale step as the fit.
    const QString fit =
        "yadif=deint=interlaced,fps=30:start_time=0,scale=round(iw*sar):ih,setsar=1,"
        "scale=1920:1080:force_original_aspect_ratio=decrease";
    // Appended after the conversion options or, for the zscale chains, before the zscale step,
    // which then works on the padded picture.
    const QString pad = ",pad=1920:1080:(ow-iw)/2:(oh-ih)/2";
    const QString to_bt709 = ":out_color_matrix=bt709:out_range=tv";
    // Shared tail of the HDR rows: zscale goes to linear light with 100-nit reference white and
    // BT.709 primaries, then float RGB, mobius tone mapping, and back to BT.709 limited-range
    // yuv420p.
    const QString tone_map =
        ":t=linear:npl=100:p=bt709,format=gbrpf32le,tonemap=tonemap=mobius:param=0.5,"
        "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";

    // Rows whose chain is convert_chain expect no colour step: tagged BT.709, untagged HD,
    // full-range BT.709 and an unsupported YCgCo matrix all get the plain chain.
    QTest::newRow("HD BT.709") << "yuv420p"
                               << "tv"
                               << "bt709/bt709/bt709" << QSize(1920, 1080) << convert_chain;
    // Untagged at 1280x720 keeps the plain chain, while the untagged 720x576 row below gets BT.601
    // conversion: with no tags, only the size differs between the two rows.
    QTest::newRow("HD untagged") << "yuv420p"
                                 << ""
                                 << "//" << QSize(1280, 720) << convert_chain;
    // The conversion to yuv420p already brings full range to limited range.
    QTest::newRow("HD BT.709 full range")
        << "yuvj420p"
        << "pc"
        << "bt709/bt709/bt709" << QSize(1920, 1080) << convert_chain;
    // A matrix the chain does not convert leaves the picture as it is, not refused or guessed.
    QTest::newRow("HD YCgCo, not converted") << "yuv420p"
                                             << "tv"
                                             << "ycgco//" << QSize(1920, 1080) << convert_chain;
    QTest::newRow("SD untagged") << "yuv420p"
                                 << ""
                                 << "//" << QSize(720, 576)
                                 << fit + ":in_color_matrix=bt601:in_range=tv" + to_bt709 + pad;
    QTest::newRow("SD SMPTE 170M") << "yuv420p"
                                   << "tv"
                                   << "smpte170m/smpte170m/smpte170m" << QSize(720, 480)
                                   << fit + ":in_color_matrix=bt601:in_range=tv" + to_bt709 + pad;
    // An HD size does not override a tagged BT.601 matrix; the pc range passes into in_range so
    // full-range samples are read as full range.
    QTest::newRow("HD tagged BT.601, full range")
        << "yuvj420p"
        << "pc"
        << "bt470bg//" << QSize(1280, 720)
        << fit + ":in_color_matrix=bt601:in_range=pc" + to_bt709 + pad;
    QTest::newRow("SMPTE 240M") << "yuv420p"
                                << "tv"
                                << "smpte240m/smpte240m/smpte240m" << QSize(1920, 1035)
                                << fit + ":in_color_matrix=smpte240m:in_range=tv" + to_bt709 + pad;
    // RGB input gets no input matrix, only the BT.709 limited-range output options.
    QTest::newRow("RGB") << "rgb24"
                         << "pc"
                         << "//" << QSize(640, 360) << fit + to_bt709 + pad;
    // HDR gets its zscale step after the pad, where the picture is already 1920x1080, and reads
    // the source as limited range.
    QTest::newRow("HDR PQ") << "yuv420p10le"
                            << "tv"
                            << "bt2020nc/bt2020/smpte2084" << QSize(3840, 2160)
                            << fit + pad + ",zscale=tin=smpte2084:min=bt2020nc:pin=bt2020:rin=tv"
                                   + tone_map;
    // With the matrix missing, BT.2020 primaries are still enough for min=bt2020nc in the zscale
    // step.
    QTest::newRow("HDR HLG, matrix not given")
        << "yuv420p10le"
        << "tv"
        << "/bt2020/arib-std-b67" << QSize(1920, 1080)
        << fit + pad + ",zscale=tin=arib-std-b67:min=bt2020nc:pin=bt2020:rin=tv" + tone_map;
    // BT.2020 SDR is converted by zscale straight to BT.709 without the tone-mapping tail.
    QTest::newRow("BT.2020 SDR")
        << "yuv420p10le"
        << "tv"
        << "bt2020nc/bt2020/bt2020-10" << QSize(3840, 2160)
        << fit + pad
               + ",zscale=tin=bt2020-10:min=bt2020nc:pin=bt2020:rin=tv:t=bt709:p=bt709:m=bt709:"
                 "r=tv,format=yuv420p";
}

void TestCommandBuilders::convert_chain_follows_the_source_colour()
{
    QFETCH(QString, pixel_format);
    QFETCH(QString, range);
    QFETCH(QString, names);
    QFETCH(QSize, size);
    QFETCH(QString, chain);
    // Splitting on "/" always gives three parts here: "//" gives three empty strings, "ycgco//" a
    // matrix only, and "/bt2020/arib-std-b67" no matrix.
    const QStringList parts = names.split('/');
    VideoColour colour;
    colour.pixel_format = pixel_format;
    colour.range = range;
    colour.matrix = parts[0];
    colour.primaries = parts[1];
    colour.transfer = parts[2];
    colour.width = size.width();
    colour.height = size.height();

    // Both convert commands differ from those of a BT.709 source in the chain only.
    for (const bool silent : {false, true}) {
        const QStringList args =
            silent
                ? MediaProcessor::get_convert_command_with_silent_audio("clip.mp4", output, colour)
                : MediaProcessor::get_convert_command("clip.mp4", output, colour);
        QStringList expected =
            silent ? MediaProcessor::get_convert_command_with_silent_audio("clip.mp4", output)
                   : MediaProcessor::get_convert_command("clip.mp4", output);
        // Guards the baseline: without a colour argument the chain must be the BT.709 one, or the
        // replacement below would hide a change elsewhere.
        QCOMPARE(expected.at(expected.indexOf("-vf") + 1), convert_chain);
        expected[expected.indexOf("-vf") + 1] = chain;
        QCOMPARE(args, expected);
    }
}

void TestCommandBuilders::carousel_command_without_audio()
{
    // A relative list path stays relative, unlike the song path, which is made absolute in the
    // next test.
    const QString list = "relative/concat_carousel.txt";  // not validated, kept as passed
    const QStringList args = MediaProcessor::get_carousel_command(list, QString(), output, 6);
    const QStringList expected = QStringList{encoder, "-y", "-f",   "concat", "-safe", "0",
                                             "-i",    list, "-map", "0:v:0",  "-vf",   frame_chain}
                                 + video_settings + QStringList{"-t", "6"} + transport_settings
                                 + QStringList{output};
    QCOMPARE(args, expected);
    // 12 leading elements + 32 video + "-t 6" + 6 transport + output = 53; no audio settings since
    // no sound is mapped.
    QCOMPARE(args.size(), 53);
}

void TestCommandBuilders::carousel_command_with_audio()
{
    // The length 100000 would print as "1e+05" in the shortest floating-point form, which is why
    // the expected list has "100000".
    const QString list = "/tmp/concat_carousel.txt";
    // The length is written plainly, never in an exponent form the encoder can't read.
    const QStringList args = MediaProcessor::get_carousel_command(list, "song.mp3", output, 100000);
    // -stream_loop -1 repeats the song without end; asetpts=N/SR/TB renumbers its samples so each
    // round follows the last, and -shortest with -t cuts at the carousel length.
    const QStringList expected =
        QStringList{encoder, "-y",    "-f",           "concat", "-safe", "0",
                    "-i",    list,    "-stream_loop", "-1",     "-i",    dir->filePath("song.mp3"),
                    "-map",  "0:v:0", "-map",         "1:a:0",  "-vf",   frame_chain}
        + video_settings + audio_settings
        + QStringList{"-af", "asetpts=N/SR/TB", "-shortest", "-t", "100000"} + transport_settings
        + QStringList{output};
    QCOMPARE(args, expected);
    // 18 leading elements + 32 video + 8 audio + 5 filter and length elements + 6 transport +
    // output = 70.
    QCOMPARE(args.size(), 70);
}

void TestCommandBuilders::still_image_segment_command()
{
    const QString frame = dir->filePath("frame.jpg");
    const QString segment = "segments/segment_0000.ts";
    // The still builder takes the encoder program as its first argument, so "/opt/ffmpeg" appears
    // in place of the located encoder.
    const QStringList args =
        MediaProcessor::get_still_image_segment_command("/opt/ffmpeg", frame, 3600, segment);
    // One picture looped at 1 frame per second, with silent sound, for exactly -t seconds; no
    // -shortest, since neither input ends by itself.
    const QStringList expected =
        QStringList{"/opt/ffmpeg", "-y",    "-loop", "1",
                    "-framerate",  "1",     "-i",    frame,
                    "-f",          "lavfi", "-i",    "anullsrc=r=48000:cl=stereo",
                    "-t",          "3600",  "-vf",   frame_chain,
                    "-aspect",     "16:9",  "-map",  "0:v:0",
                    "-map",        "1:a:0"}
        + video_settings + audio_settings + transport_settings + QStringList{segment};
    QCOMPARE(args, expected);
    // 22 leading elements + 32 video + 8 audio + 6 transport + segment path = 69.
    QCOMPARE(args.size(), 69);
}

void TestCommandBuilders::join_command()
{
    // A join has no video settings: its segments are already encoded with the same settings, so
    // "-c:v copy" is enough.
    const QStringList args =
        MediaProcessor::get_join_command("/opt/ffmpeg", "work/concat.txt", output);
    // The pictures are copied; the sound is laid out anew on the joined timeline.
    const QStringList expected =
        QStringList{"/opt/ffmpeg",     "-y",   "-f",  "concat", "-safe", "0", "-i",
                    "work/concat.txt", "-c:v", "copy"}
        + audio_settings + QStringList{"-af", "aresample=async=1:min_hard_comp=0.001:first_pts=0"}
        + transport_settings + QStringList{output};
    QCOMPARE(args, expected);
    // 10 leading elements + 8 audio + 2 filter elements + 6 transport + output = 27.
    QCOMPARE(args.size(), 27);
}

void TestCommandBuilders::loudness_gain_in_the_sound_filters()
{
    const QString gain = "aformat=sample_rates=48000:channel_layouts=stereo,volume=-4.50dB";
    // Returns empty when "-af" is absent or repeated, so the comparison fails instead of reading
    // the wrong argument.
    const auto filters_of = [](const QStringList &args) {
        return args.count("-af") == 1 ? args.at(args.indexOf("-af") + 1) : QString();
    };

    // A video's sound: the gain after its start is set, before the padding silence.
    const QStringList convert =
        MediaProcessor::get_convert_command("clip.mp4", output, VideoColour(), gain);
    // The gain sits after aresample has set the start at zero and before apad, so the added
    // silence is not changed by the gain.
    QCOMPARE(filters_of(convert), "aresample=async=1:first_pts=0," + gain + ",apad");
    QStringList without_gain = convert;
    without_gain[without_gain.indexOf("-af") + 1] = "aresample=async=1:first_pts=0,apad";
    // Putting back the filter without gain must give the command built without a gain argument, so
    // the gain changes nothing else.
    QCOMPARE(without_gain, MediaProcessor::get_convert_command("clip.mp4", output));

    // The carousel's song: the same gain on every round of the loop.
    const QStringList carousel =
        MediaProcessor::get_carousel_command("list.txt", "song.mp3", output, 10, gain);
    QCOMPARE(filters_of(carousel), "asetpts=N/SR/TB," + gain);
    QStringList carousel_without_gain = carousel;
    carousel_without_gain[carousel_without_gain.indexOf("-af") + 1] = "asetpts=N/SR/TB";
    QCOMPARE(carousel_without_gain,
             MediaProcessor::get_carousel_command("list.txt", "song.mp3", output, 10));
}

void TestCommandBuilders::carousel_silent_track()
{
    const QString list = "list.txt";
    // The sixth argument adds a generated silent track when there is no song, mapped as "1:a:0"
    // with the usual audio settings.
    const QStringList args =
        MediaProcessor::get_carousel_command(list, QString(), output, 6, QString(), true);
    const QStringList expected =
        QStringList{encoder, "-y",    "-f",   "concat", "-safe", "0",
                    "-i",    list,    "-f",   "lavfi",  "-i",    "anullsrc=r=48000:cl=stereo",
                    "-map",  "0:v:0", "-map", "1:a:0",  "-vf",   frame_chain}
        + video_settings + audio_settings + QStringList{"-t", "6"} + transport_settings
        + QStringList{output};
    QCOMPARE(args, expected);
    // A song takes the silent track's place.
    QCOMPARE(MediaProcessor::get_carousel_command(list, "song.mp3", output, 6, QString(), true),
             MediaProcessor::get_carousel_command(list, "song.mp3", output, 6));
}

// Every command that writes a transport stream: at the defaults the identity leaves it
// exactly as it is; otherwise all of it stands right before the output path.
void TestCommandBuilders::stream_identity_before_the_output_data()
{
    // Built in the test, once init() has made the input files.
    QTest::addColumn<QString>("builder");
    // Only the names are stored; the commands are built in the test, once init() has made the
    // input files they check.
    for (const char *builder : {"convert", "silent", "carousel", "still", "join"})
        QTest::newRow(builder) << builder;
}

void TestCommandBuilders::stream_identity_before_the_output()
{
    QFETCH(QString, builder);
    const QStringList command =
        builder == "convert" ? MediaProcessor::get_convert_command("clip.mp4", output)
        : builder == "silent"
            ? MediaProcessor::get_convert_command_with_silent_audio("clip.mp4", output)
        : builder == "carousel"
            ? MediaProcessor::get_carousel_command("l.txt", "song.mp3", output, 6)
        : builder == "still"
            ? MediaProcessor::get_still_image_segment_command(encoder, "frame.jpg", 5, output)
            : MediaProcessor::get_join_command(encoder, "list.txt", output);
    // Default BroadcastSettings must return the command unchanged, element for element.
    QCOMPARE(with_stream_identity(command, BroadcastSettings()), command);

    BroadcastSettings settings;
    settings.service_name = "Canal Ñ";
    // 0x200 is 512; the expected identity below has the decimal text "512".
    settings.pmt_pid = 0x200;
    const QStringList identity{"-mpegts_pmt_start_pid", "512", "-metadata", "service_name=Canal Ñ"};
    // All identity options go between the transport settings and the output path; the service name
    // passes through with its non-ASCII letter as it is.
    QCOMPARE(with_stream_identity(command, settings),
             command.mid(0, command.size() - 1) + identity + QStringList{output});
}

void TestCommandBuilders::repeated_still_commands()
{
    const QString frame = dir->filePath("frame.jpg");
    // Two groups of pictures of the frame, with the still command's picture settings.
    QCOMPARE(MediaProcessor::get_still_unit_command("/opt/ffmpeg", frame, "work/unit.ts"),
             QStringList({"/opt/ffmpeg", "-y", "-loop", "1", "-framerate", "1", "-i", frame, "-t",
                          "2", "-vf", frame_chain, "-aspect", "16:9", "-map", "0:v:0"})
                 + video_settings + transport_settings + QStringList{"work/unit.ts"});
    // Stream copy into 1-second NUT segments with timestamps reset, so each group can later be
    // looped alone.
    QCOMPARE(
        MediaProcessor::get_gop_split_command("/opt/ffmpeg", "work/unit.ts", "work/gop_%03d.nut"),
        QStringList({"/opt/ffmpeg", "-y", "-i", "work/unit.ts", "-map", "0:v:0", "-c", "copy", "-f",
                     "segment", "-segment_time", "1", "-reset_timestamps", "1", "-segment_format",
                     "nut", "work/gop_%03d.nut"}));
    // 3600 s of a 1-s group: the file once and 3599 times again.
    QCOMPARE(MediaProcessor::get_gop_loop_command("/opt/ffmpeg", "work/gop_000.nut", 3600, output),
             QStringList({"/opt/ffmpeg", "-y", "-stream_loop", "3599", "-i", "work/gop_000.nut",
                          "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-map", "0:v:0",
                          "-map", "1:a:0", "-c:v", "copy"})
                 + audio_settings + QStringList({"-t", "3600"}) + transport_settings
                 + QStringList{output});
    // A carousel's piece: the same repetition without sound; the pieces joined by copy
    // with the song encoded under them as the carousel command does.
    QCOMPARE(MediaProcessor::get_gop_piece_command("/opt/ffmpeg", "work/gop_002.nut", 10,
                                                   "work/piece_0002.ts"),
             QStringList({"/opt/ffmpeg", "-y", "-stream_loop", "9", "-i", "work/gop_002.nut",
                          "-map", "0:v:0", "-c:v", "copy", "-t", "10"})
                 + transport_settings + QStringList{"work/piece_0002.ts"});
    // Joining pieces by copy adds the song encoded under them, with the same loop and filter as
    // the carousel command.
    QCOMPARE(MediaProcessor::get_carousel_join_command("/opt/ffmpeg", "work/pieces.txt", "song.mp3",
                                                       output, 120),
             QStringList({"/opt/ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i",
                          "work/pieces.txt", "-stream_loop", "-1", "-i", dir->filePath("song.mp3"),
                          "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"})
                 + audio_settings
                 + QStringList({"-af", "asetpts=N/SR/TB", "-shortest", "-t", "120"})
                 + transport_settings + QStringList{output});
    // Without a song the join maps video only and has no audio settings, only the length.
    QCOMPARE(MediaProcessor::get_carousel_join_command("/opt/ffmpeg", "work/pieces.txt", QString(),
                                                       output, 120),
             QStringList({"/opt/ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i",
                          "work/pieces.txt", "-map", "0:v:0", "-c:v", "copy", "-t", "120"})
                 + transport_settings + QStringList{output});
}

void TestCommandBuilders::refused_inputs_build_nothing_data()
{
    QTest::addColumn<QString>("builder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    // The allowed video extensions as the error message lists them; the audio list is in the last
    // row.
    const QString video_list = "['.mp4', '.avi', '.mkv', '.mov', '.ts', '.wmv', '.flv']";
    QTest::newRow("audio as video") << "convert"
                                    << "song.mp3"
                                    << "Extensión no permitida: .mp3. Permitidas: " + video_list;
    // frame.jpg exists but its extension is refused, so the extension check is shown to apply even
    // to a present file.
    QTest::newRow("silent: image as video")
        << "silent"
        << "frame.jpg"
        << "Extensión no permitida: .jpg. Permitidas: " + video_list;
    // nada.mp4 has an allowed extension but is never created, so this row reaches the existence
    // check.
    QTest::newRow("silent: missing video") << "silent"
                                           << "nada.mp4"
                                           << "Archivo inválido o inexistente: nada.mp4";
    QTest::newRow("missing audio") << "carousel"
                                   << "nada.mp3"
                                   << "Archivo inválido o inexistente: nada.mp3";
    // Only the carousel's audio path is checked here; "concat.txt" in the test is never created
    // and is not the cause of the refusal.
    QTest::newRow("video as audio")
        << "carousel"
        << "clip.mp4"
        << "Extensión no permitida: .mp4. Permitidas: ['.mp3', '.wav', '.aac', '.ogg', '.m4a']";
}

void TestCommandBuilders::refused_inputs_build_nothing()
{
    QFETCH(QString, builder);
    QFETCH(QString, path);
    QFETCH(QString, error);
    try {
        if (builder == "convert")
            MediaProcessor::get_convert_command(path, output);
        else if (builder == "silent")
            MediaProcessor::get_convert_command_with_silent_audio(path, output);
        else
            MediaProcessor::get_carousel_command("concat.txt", path, output, 5);
        // Reached only when the builder returned a list without throwing, which counts as a
        // failure.
        QFAIL("a list was built");
    } catch (const ValidationError &e) {
        // Compares the whole message, so the wording and the bracketed extension list must match
        // exactly.
        QCOMPARE(e.message(), error);
    }
}

// No GUI application is needed, since the tests only build argument lists.
QTEST_GUILESS_MAIN(TestCommandBuilders)
#include "test_command_builders.moc"
