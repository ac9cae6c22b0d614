// The convert and carousel command lines run through the real encoder on tiny
// sources that show each real-world fault: short sound, looped sound, anamorphic
// and interlaced pictures. Outputs are checked by their packet timestamps, stream
// facts and decoded pictures.

#include "app_core/encoder/encoder_program.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "support/media_packets_support.h"
#include "support/test_media.h"

#include <QtTest>

using namespace vaskel;

namespace {

// Duration of one MPEG-1 Layer II frame: 1152 samples at 48000 Hz is 0.024 s. The tests use it as
// the tolerance for audio timing, because audio can only end on a frame boundary.
constexpr double audio_frame = 1152.0 / 48000;  // one MPEG-1 Layer II frame

// Builds a test source by running ffmpeg with the caller's inputs, filters and codecs, with the
// output path appended last. "-y" lets a rerun overwrite the file. "-v error" keeps stderr down to
// real errors, which become the failure message.
void make_source(const QStringList &ffmpeg_args, const QString &path)
{
    QString err;
    const int rc = testsupport::run(
        "ffmpeg", QStringList{"-v", "error", "-y"} + ffmpeg_args + QStringList{path}, nullptr,
        &err);
    QVERIFY2(rc == 0, qPrintable(err));
}

// The first element of the command is the program and the rest are its arguments. On failure the
// message shows the whole command line and the last 2000 characters of stderr, so a long ffmpeg
// log cannot bury the cause.
void run_command(const QStringList &command)
{
    QString err;
    const int rc = testsupport::run(command.first(), command.mid(1), nullptr, &err);
    QVERIFY2(rc == 0, qPrintable(command.join(' ') + "\n" + err.right(2000)));
}

// Decodes only the first video stream and writes one MD5 over all decoded frames, so two files
// give equal strings only when their pictures decode identically. Trimming removes the trailing
// newline so the strings compare exactly.
QString decoded_video_md5(const QString &path)
{
    QString out;
    testsupport::run("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v:0", "-f", "md5", "-"},
                     &out);
    return out.trimmed();
}

// Horizontal and vertical extent of the bright disc through the frame's centre.
QSize disc_extent(const QImage &frame)
{
    // These are counts of bright pixels (grey above 200) along the centre row and column, not the
    // length of one contiguous run. The count only measures the disc because the rest of the
    // picture is mid grey (128) or black bars.
    int width = 0;
    int height = 0;
    for (int x = 0; x < frame.width(); ++x)
        width += qGray(frame.pixel(x, frame.height() / 2)) > 200;
    for (int y = 0; y < frame.height(); ++y)
        height += qGray(frame.pixel(frame.width() / 2, y)) > 200;
    return QSize(width, height);
}

}  // namespace

// Each slot converts tiny generated sources with the real command lines, then checks the outputs.
// A slot with a matching "_data" slot runs once per data row.
class TestStreamFixes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void short_sound_then_still_image_joins_without_audio_gap();
    void long_sound_ends_with_the_picture();
    void looped_carousel_audio_is_seamless_data();
    void looped_carousel_audio_is_seamless();
    void picture_is_fitted_by_its_display_aspect_data();
    void picture_is_fitted_by_its_display_aspect();
    void interlaced_source_comes_out_progressive();
    void progressive_source_is_unchanged_by_the_new_steps();

private:
    // Every source, segment and output is written here. The directory and its files are removed
    // when the test object is destroyed.
    QTemporaryDir dir;
    // Encoder path used by the still-image, join and carousel commands. It is filled in once by
    // initTestCase before any test runs.
    QString encoder;
};

void TestStreamFixes::initTestCase()
{
    QVERIFY(dir.isValid());
    encoder = locate_encoder();
}

void TestStreamFixes::short_sound_then_still_image_joins_without_audio_gap()
{
    // One second of picture with 0.4 s of sound, then a one-second still image.
    const QString clip = dir.filePath("short_sound.mp4");
    make_source({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-f", "lavfi",
                 "-i", "sine=frequency=440:sample_rate=44100:duration=0.4", "-pix_fmt", "yuv420p"},
                clip);
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(dir.filePath("still.png")));
    const QStringList frames =
        MediaProcessor::prepare_images_for_carousel({dir.filePath("still.png")}, dir.path());
    QCOMPARE(frames.size(), 1);

    // The segment file names must stay in play order, because write_segment_list receives them in
    // this order.
    const QStringList segments{dir.filePath("segment_0000.ts"), dir.filePath("segment_0001.ts")};
    run_command(MediaProcessor::get_convert_command(clip, segments[0]));
    run_command(
        MediaProcessor::get_still_image_segment_command(encoder, frames[0], 1, segments[1]));
    // The segment's own sound now lasts as long as its picture.
    QVERIFY(
        qAbs(testsupport::stream_end(segments[0], "a") - testsupport::stream_end(segments[0], "v"))
        <= audio_frame);

    const QString list = dir.filePath("concat.txt");
    MediaProcessor::write_segment_list(list, segments);
    const QString joined = dir.filePath("joined.ts");
    run_command(MediaProcessor::get_join_command(encoder, list, joined));

    const QList<testsupport::Packet> audio = testsupport::packets(joined, "a");
    QVERIFY(!audio.isEmpty());
    // A 0.1 s limit on the largest gap between audio packets catches silence that the join might
    // add between the two segments.
    const double gap = testsupport::largest_gap(audio);
    QVERIFY2(gap <= 0.1, qPrintable(QString("audio gap of %1 s").arg(gap)));
    const double audio_end = testsupport::stream_end(joined, "a");
    const double video_end = testsupport::stream_end(joined, "v");
    QVERIFY2(qAbs(audio_end - video_end) <= audio_frame,
             qPrintable(QString("audio ends at %1, video at %2").arg(audio_end).arg(video_end)));

    // Still the broadcast profile.
    const QJsonObject facts = testsupport::probe(joined);
    const QJsonArray videos = testsupport::streams_of_type(facts, "video");
    const QJsonArray audios = testsupport::streams_of_type(facts, "audio");
    QCOMPARE(videos.size(), 1);
    QCOMPARE(audios.size(), 1);
    const QJsonObject v = videos[0].toObject();
    QCOMPARE(v["codec_name"].toString(), QString("h264"));
    QCOMPARE(v["profile"].toString(), QString("Main"));
    // ffprobe reports the H.264 level times ten, so 40 means level 4.0.
    QCOMPARE(v["level"].toInt(), 40);
    QCOMPARE(v["width"].toInt(), 1920);
    QCOMPARE(v["height"].toInt(), 1080);
    QCOMPARE(v["avg_frame_rate"].toString(), QString("30/1"));
    QCOMPARE(v["pix_fmt"].toString(), QString("yuv420p"));
    const QJsonObject a = audios[0].toObject();
    QCOMPARE(a["codec_name"].toString(), QString("mp2"));
    QCOMPARE(a["sample_rate"].toString(), QString("48000"));
    QCOMPARE(a["channels"].toInt(), 2);
}

void TestStreamFixes::long_sound_ends_with_the_picture()
{
    // One second of picture with 2.5 s of sound: the segment ends with its picture, so
    // the next segment of a sequence follows the picture without a frozen stretch.
    const QString clip = dir.filePath("long_sound.mp4");
    make_source({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-f", "lavfi",
                 "-i", "sine=frequency=440:sample_rate=44100:duration=2.5", "-pix_fmt", "yuv420p"},
                clip);
    const QString segment = dir.filePath("long_sound.ts");
    run_command(MediaProcessor::get_convert_command(clip, segment));
    const double audio_end = testsupport::stream_end(segment, "a");
    const double video_end = testsupport::stream_end(segment, "v");
    // The tolerance here is two audio frames (0.048 s), looser than for the short-sound case,
    // because the surplus 1.5 s of sound must be cut off.
    QVERIFY2(qAbs(audio_end - video_end) <= 2 * audio_frame,
             qPrintable(QString("audio ends at %1, video at %2").arg(audio_end).arg(video_end)));
}

void TestStreamFixes::looped_carousel_audio_is_seamless_data()
{
    // Formats whose decoders start with a delay leave a hole at every restart.
    QTest::addColumn<QString>("song");
    QTest::newRow("mp3") << "song.mp3";
    QTest::newRow("m4a") << "song.m4a";
}

void TestStreamFixes::looped_carousel_audio_is_seamless()
{
    QFETCH(QString, song);
    testsupport::make_audio(dir.filePath(song), 0.5);  // plays four times under two pictures

    QStringList pictures;
    // Two solid-colour pictures, named by their hex colour without the '#', give the carousel two
    // distinct slides.
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(colour);
        pictures << dir.filePath(colour.name().mid(1) + ".jpg");
        QVERIFY(picture.save(pictures.last()));
    }
    const QString list = MediaProcessor::generate_carousel_concat_file(pictures, 1, dir.path());
    const QString output = dir.filePath("carousel_" + song + ".ts");
    run_command(MediaProcessor::get_carousel_command(list, dir.filePath(song), output, 2));

    const QList<testsupport::Packet> audio = testsupport::packets(output, "a");
    // The carousel lasts about 2 s, which is 2 / 0.024, or about 83 MP2 frames, so more than 80
    // packets means the sound covers nearly all of it.
    QVERIFY(audio.size() > 80);
    for (int i = 1; i < audio.size(); ++i) {
        // Consecutive packets must sit one frame apart, with 1 ms of slack for timestamp rounding.
        // A decoder delay at a restart shows up as a longer step at that point.
        const double step = audio[i].pts - audio[i - 1].pts;
        QVERIFY2(
            step <= audio_frame + 0.001,
            qPrintable(QString("hole of %1 s at %2 s").arg(step - audio_frame).arg(audio[i].pts)));
    }
    const double audio_end = testsupport::stream_end(output, "a");
    const double video_end = testsupport::stream_end(output, "v");
    QVERIFY2(qAbs(audio_end - video_end) <= audio_frame,
             qPrintable(QString("audio ends at %1, video at %2").arg(audio_end).arg(video_end)));
}

void TestStreamFixes::picture_is_fitted_by_its_display_aspect_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QString>("sar");
    QTest::addColumn<int>("left");  // first column of the picture in the output

    // 720 stored pixels times 64/45 gives 1024 displayed pixels over 576, which is 16:9, so the
    // picture fills 1920 columns and left is 0.
    QTest::newRow("anamorphic 16:9") << QSize(720, 576) << "64/45" << 0;
    // 720 times 16/15 gives 768 over 576, which is 4:3. Scaled to 1080 lines it is 1440 wide,
    // which leaves (1920 − 1440) / 2 = 240 columns of bar on each side.
    QTest::newRow("anamorphic 4:3") << QSize(720, 576) << "16/15" << 240;
    // 640x480 with square pixels is also 4:3, so it is placed exactly like the anamorphic 4:3
    // case.
    QTest::newRow("square pixels 4:3") << QSize(640, 480) << "1" << 240;
}

void TestStreamFixes::picture_is_fitted_by_its_display_aspect()
{
    QFETCH(QSize, stored);
    QFETCH(QString, sar);
    QFETCH(int, left);

    // A grey picture with a white disc that is round as displayed: in stored pixels
    // its horizontal radius is divided by the sample aspect ratio.
    const QString disc =
        QString("geq=lum='if(lt(hypot((X-W/2)*%1,Y-H/2),H/3),235,128)':cb=128:cr=128").arg(sar);
    // The '/' in the ratio is replaced because it would otherwise act as a directory separator in
    // the file name.
    const QString source = dir.filePath(QString("aspect_%1x%2_%3.mkv")
                                            .arg(stored.width())
                                            .arg(stored.height())
                                            .arg(QString(sar).replace('/', '_')));
    // The two-argument arg fills %3 with the disc filter and %4 with the ratio. setsar stamps the
    // ratio on the stream, so the converter sees the stored pixels as non-square.
    make_source({"-f", "lavfi", "-i",
                 QString("color=c=gray:size=%1x%2:rate=25:duration=0.2,format=yuv420p,%3,setsar=%4")
                     .arg(stored.width())
                     .arg(stored.height())
                     .arg(disc, sar),
                 "-c:v", "libx264", "-pix_fmt", "yuv420p"},
                source);
    const QString output = source + ".ts";
    run_command(MediaProcessor::get_convert_command(source, output));

    const QJsonObject v =
        testsupport::streams_of_type(testsupport::probe(output), "video")[0].toObject();
    QCOMPARE(v["width"].toInt(), 1920);
    QCOMPARE(v["height"].toInt(), 1080);
    QCOMPARE(v["display_aspect_ratio"].toString(), QString("16:9"));

    const QImage frame = testsupport::picture_at(output, 0.1);
    QCOMPARE(frame.size(), QSize(1920, 1080));
    // With left 240, right is 1679, so columns 240 to 1679 hold the 1440-column picture.
    const int right = 1919 - left;
    // The probes sit 3 or 4 pixels inside or outside the picture edge to avoid scaler blending.
    // Over 90 means the grey picture (luma 128), and under 30 means a black bar.
    QVERIFY2(qGray(frame.pixel(left + 3, 540)) > 90, "picture missing where it belongs");
    QVERIFY2(qGray(frame.pixel(right - 3, 540)) > 90, "picture missing where it belongs");
    // The top and bottom probes show that the picture spans the full height in every row of the
    // data.
    QVERIFY(qGray(frame.pixel(960, 3)) > 90);
    QVERIFY(qGray(frame.pixel(960, 1076)) > 90);
    if (left > 0) {
        QVERIFY2(qGray(frame.pixel(left - 4, 540)) < 30, "no bar left of the picture");
        QVERIFY2(qGray(frame.pixel(right + 4, 540)) < 30, "no bar right of the picture");
    }
    const QSize extent = disc_extent(frame);
    // The disc should be 2/3 of 1080, about 720 pixels, across in both directions. An 8-pixel
    // difference allows for scaling and edge blur, while a wrong aspect would stretch one axis by
    // far more.
    QVERIFY2(qAbs(extent.width() - extent.height()) <= 8,
             qPrintable(QString("disc of %1 x %2").arg(extent.width()).arg(extent.height())));
}

void TestStreamFixes::interlaced_source_comes_out_progressive()
{
    // 25 interlaced frames per second from 50 moving pictures, coded and flagged as
    // interlaced like a broadcast recording. Full height, so that combing survives
    // to the output where it can be seen.
    const QString source = dir.filePath("interlaced.mkv");
    // interlace halves the 50 pictures per second into 25 weaved frames. "+ildct+ilme" and "tff=1"
    // code the frames as interlaced and flag them as top field first.
    make_source({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=50:duration=0.6", "-vf",
                 "interlace=scan=tff", "-c:v", "libx264", "-preset", "ultrafast", "-flags",
                 "+ildct+ilme", "-x264opts", "tff=1", "-pix_fmt", "yuv420p"},
                source);
    const QString output = dir.filePath("interlaced.ts");
    run_command(MediaProcessor::get_convert_command(source, output));

    QString err;
    // The idet filter writes its summary to stderr, which is why stderr is captured here and not
    // stdout.
    testsupport::run("ffmpeg", {"-hide_banner", "-i", output, "-vf", "idet", "-f", "null", "-"},
                     nullptr, &err);
    const QRegularExpressionMatch counts =
        QRegularExpression("Single frame detection: TFF: *(\\d+) BFF: *(\\d+) Progressive: *(\\d+)")
            .match(err);
    QVERIFY2(counts.hasMatch(), qPrintable(err.right(1000)));
    // Frames judged top field first or bottom field first both count as combed.
    const int combed = counts.captured(1).toInt() + counts.captured(2).toInt();
    const int progressive = counts.captured(3).toInt();
    // A few frames may be misjudged, so the test requires at least four progressive frames for
    // each combed one. progressive > 0 rules out the case where both counts are zero.
    QVERIFY2(progressive >= 4 * combed && progressive > 0,
             qPrintable(QString("%1 combed, %2 progressive frames").arg(combed).arg(progressive)));
    const QJsonObject v =
        testsupport::streams_of_type(testsupport::probe(output), "video")[0].toObject();
    QCOMPARE(v["field_order"].toString(), QString("progressive"));
}

void TestStreamFixes::progressive_source_is_unchanged_by_the_new_steps()
{
    const QString source = dir.filePath("progressive.mp4");
    testsupport::make_clip(source, 0.4, 320, 240, true);
    const QString output = dir.filePath("progressive_new.ts");
    const QStringList command = MediaProcessor::get_convert_command(source, output);
    run_command(command);

    // The same command with the chain as it was before deinterlacing and the aspect
    // step were added.
    QStringList before = command;
    // The convert command must contain "-vf" followed by its filter chain, and its last element
    // must be the output path. Both are replaced here, and nothing else changes.
    const int chain = before.indexOf("-vf") + 1;
    before[chain] = "fps=30,scale=1920:1080:force_original_aspect_ratio=decrease,"
                    "pad=1920:1080:(ow-iw)/2:(oh-ih)/2";
    before.last() = dir.filePath("progressive_before.ts");
    run_command(before);

    const QString md5 = decoded_video_md5(output);
    QVERIFY(!md5.isEmpty());
    // Equal hashes over all decoded frames show that the new steps leave a progressive,
    // square-pixel source exactly as the old chain did.
    QCOMPARE(md5, decoded_video_md5(before.last()));
}

QTEST_MAIN(TestStreamFixes)
#include "test_stream_fixes.moc"
