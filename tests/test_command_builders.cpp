#include "app_core/encoder/encoder_program.h"
#include "app_core/engine_error.h"
#include "app_core/ffmpeg_processor/media_processor.h"

#include <QtTest>

using namespace vaskel;

namespace {

const QStringList video_settings{
    "-c:v",     "libx264", "-profile:v",  "main",  "-level",   "4.0",
    "-g",       "30",      "-keyint_min", "30",    "-bsf:v",   "h264_mp4toannexb",
    "-b:v",     "8000k",   "-minrate",    "8000k", "-maxrate", "8000k",
    "-bufsize", "8000k",   "-nal-hrd",    "cbr"};
const QStringList audio_settings{"-c:a", "mp2", "-b:a", "256k", "-ar", "48000", "-ac", "2"};
const QStringList transport_settings{"-f",  "mpegts",        "-muxrate",
                                     "10M", "-mpegts_flags", "resend_headers"};
// Interlaced frames deinterlaced, the display aspect applied, then the fit.
const QString convert_chain =
    "yadif=deint=interlaced,fps=30,scale=round(iw*sar):ih,setsar=1,"
    "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2";

// A Windows-style output path enters every command exactly as passed.
const QString output = "C:\\Salida\\Video01.ts";

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

}  // namespace

class TestCommandBuilders : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void convert_command();
    void convert_command_with_silent_audio();
    void carousel_command_without_audio();
    void carousel_command_with_audio();
    void still_image_segment_command();
    void join_command();
    void refused_inputs_build_nothing_data();
    void refused_inputs_build_nothing();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString previous_cwd;
    QString encoder;
};

void TestCommandBuilders::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    previous_cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    encoder = locate_encoder();
    for (const QString name : {"clip.mp4", "old.FLV", "song.mp3", "frame.jpg"})
        touch(dir->filePath(name));
}

void TestCommandBuilders::cleanup()
{
    QDir::setCurrent(previous_cwd);
    dir.reset();
}

void TestCommandBuilders::convert_command()
{
    // A relative input enters as its absolute path.
    const QStringList args = MediaProcessor::get_convert_command("clip.mp4", output);
    const QStringList expected = QStringList{encoder,    "-y",
                                             "-i",       dir->filePath("clip.mp4"),
                                             "-i",       dir->filePath("clip.mp4"),
                                             "-vf",      convert_chain,
                                             "-aspect",  "16:9",
                                             "-pix_fmt", "yuv420p",
                                             "-map",     "0:v:0",
                                             "-map",     "1:a:0?"}
                                 + video_settings + audio_settings
                                 + QStringList{"-af", "apad", "-shortest"} + transport_settings
                                 + QStringList{output};
    QCOMPARE(args, expected);
    QCOMPARE(args.size(), 56);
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
    const QStringList expected =
        QStringList{encoder,    "-y",          "-i",      dir->filePath("clip.mp4"),
                    "-f",       "lavfi",       "-i",      "anullsrc=r=48000:cl=stereo",
                    "-vf",      convert_chain, "-aspect", "16:9",
                    "-pix_fmt", "yuv420p",     "-map",    "0:v:0",
                    "-map",     "1:a:0"}
        + video_settings + audio_settings + QStringList{"-shortest"} + transport_settings
        + QStringList{output};
    QCOMPARE(args, expected);
    QCOMPARE(args.size(), 56);
}

void TestCommandBuilders::carousel_command_without_audio()
{
    const QString list = "relative/concat_carousel.txt";  // not validated, kept as passed
    const QStringList args = MediaProcessor::get_carousel_command(list, QString(), output);
    const QStringList expected =
        QStringList{encoder, "-y", "-f",   "concat", "-safe", "0",
                    "-i",    list, "-map", "0:v:0",  "-vf",   "fps=30,format=yuv420p"}
        + video_settings + transport_settings + QStringList{output};
    QCOMPARE(args, expected);
    QCOMPARE(args.size(), 41);
}

void TestCommandBuilders::carousel_command_with_audio()
{
    const QString list = "/tmp/concat_carousel.txt";
    const QStringList args = MediaProcessor::get_carousel_command(list, "song.mp3", output);
    const QStringList expected =
        QStringList{encoder, "-y",    "-f",           "concat", "-safe", "0",
                    "-i",    list,    "-stream_loop", "-1",     "-i",    dir->filePath("song.mp3"),
                    "-map",  "0:v:0", "-map",         "1:a:0",  "-vf",   "fps=30,format=yuv420p"}
        + video_settings + audio_settings + QStringList{"-af", "asetpts=N/SR/TB", "-shortest"}
        + transport_settings + QStringList{output};
    QCOMPARE(args, expected);
    QCOMPARE(args.size(), 58);
}

void TestCommandBuilders::still_image_segment_command()
{
    const QString frame = dir->filePath("frame.jpg");
    const QString segment = "segments/segment_0000.ts";
    const QStringList args =
        MediaProcessor::get_still_image_segment_command("/opt/ffmpeg", frame, 3600, segment);
    const QStringList expected = QStringList{"/opt/ffmpeg", "-y",
                                             "-loop",       "1",
                                             "-i",          frame,
                                             "-f",          "lavfi",
                                             "-i",          "anullsrc=r=48000:cl=stereo",
                                             "-t",          "3600",
                                             "-vf",         "fps=30,format=yuv420p",
                                             "-aspect",     "16:9",
                                             "-map",        "0:v:0",
                                             "-map",        "1:a:0"}
                                 + video_settings + audio_settings + transport_settings
                                 + QStringList{segment};
    QCOMPARE(args, expected);
    QCOMPARE(args.size(), 57);
}

void TestCommandBuilders::join_command()
{
    const QStringList args =
        MediaProcessor::get_join_command("/opt/ffmpeg", "work/concat.txt", output);
    const QStringList expected =
        QStringList{"/opt/ffmpeg",     "-y", "-f",  "concat", "-safe", "0", "-i",
                    "work/concat.txt", "-c", "copy"}
        + transport_settings + QStringList{output};
    QCOMPARE(args, expected);
    QCOMPARE(args.size(), 17);
}

void TestCommandBuilders::refused_inputs_build_nothing_data()
{
    QTest::addColumn<QString>("builder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    const QString video_list = "['.mp4', '.avi', '.mkv', '.mov', '.ts', '.wmv', '.flv']";
    QTest::newRow("audio as video") << "convert"
                                    << "song.mp3"
                                    << "Extensión no permitida: .mp3. Permitidas: " + video_list;
    QTest::newRow("silent: image as video")
        << "silent"
        << "frame.jpg"
        << "Extensión no permitida: .jpg. Permitidas: " + video_list;
    QTest::newRow("silent: missing video") << "silent"
                                           << "nada.mp4"
                                           << "Archivo inválido o inexistente: nada.mp4";
    QTest::newRow("missing audio") << "carousel"
                                   << "nada.mp3"
                                   << "Archivo inválido o inexistente: nada.mp3";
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
            MediaProcessor::get_carousel_command("concat.txt", path, output);
        QFAIL("a list was built");
    } catch (const ValidationError &e) {
        QCOMPARE(e.message(), error);
    }
}

QTEST_GUILESS_MAIN(TestCommandBuilders)
#include "test_command_builders.moc"
