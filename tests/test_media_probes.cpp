/*
 * Checks MediaProcessor's probes of duration, sound and video colour against real files made with
 * ffmpeg in one temporary directory. initTestCase makes the shared files once, and the data rows
 * name them by file name, so those files must exist before any row runs; video_colour_probe makes
 * its other sources from each row's arguments. Two tests replace PATH, one so no encoder is found
 * and one so a script that only sleeps stands in for it, and both restore PATH before checking so
 * later tests get the real programs. The tests that start children also check that none is left
 * running or as a zombie.
 */
#include "app_core/encoder/encoder_program.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "support/fake_programs.h"
#include "support/test_media.h"

#include <QtTest>

#include <sys/stat.h>
#include <thread>

using namespace vaskel;

class TestMediaProbes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void duration_data();
    void duration();
    void duration_probe_of_a_stuck_encoder_leaves_no_process();
    void audio_probe_data();
    void audio_probe();
    void video_colour_probe_data();
    void video_colour_probe();
    void missing_encoder_gives_no_value();
    void stop_ends_a_running_audio_probe();

private:
    // Holds every file the tests make; "." in a row names this directory itself through filePath.
    QTemporaryDir dir;
};

void TestMediaProbes::initTestCase()
{
    QVERIFY(dir.isValid());
    // A 2.5 s clip with sound; its duration row expects 2.0, so the probe's whole seconds are
    // compared, not the fraction.
    testsupport::make_clip(dir.filePath("clip.mp4"), 2.5, 64, 48, true);
    // The false gives a clip without sound, which the audio row expects to read as no audio.
    testsupport::make_clip(dir.filePath("mute.mkv"), 1, 64, 48, false);
    // 1.2 s of sound, read back as 1.0 by the duration row.
    testsupport::make_audio(dir.filePath("tone.wav"), 1.2);
    // A real video under an image name: a value would prove that a child ran.
    QVERIFY(QFile::copy(dir.filePath("clip.mp4"), dir.filePath("clip.PNG")));
    // A silent clip whose title and file name hold "Audio:": no stream of sound.
    QCOMPARE(testsupport::run("ffmpeg", {"-v", "error", "-y", "-i", dir.filePath("mute.mkv"), "-c",
                                         "copy", "-metadata", "title=Audio: none here",
                                         dir.filePath("Audio: titled.mkv")}),
             0);
    // 4096 bytes of 'z' with no media header; the file is closed when junk goes out of scope at
    // the end of initTestCase.
    QFile junk(dir.filePath("junk.mp4"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'z'));
}

void TestMediaProbes::duration_data()
{
    QTest::addColumn<QString>("name");
    // The duration test compares has_value with isValid, so one column covers both the rows with a
    // value and those without.
    QTest::addColumn<QVariant>("seconds");  // invalid: no value
    QTest::newRow("clip, fraction dropped") << "clip.mp4" << QVariant(2.0);
    QTest::newRow("audio") << "tone.wav" << QVariant(1.0);
    QTest::newRow("image name starts no child") << "clip.PNG" << QVariant();
    QTest::newRow("unreadable") << "junk.mp4" << QVariant();
    QTest::newRow("missing") << "nada.mp4" << QVariant();
    QTest::newRow("directory") << "." << QVariant();
}

void TestMediaProbes::duration()
{
    QFETCH(QString, name);
    QFETCH(QVariant, seconds);
    const std::optional<double> found = MediaProcessor::get_media_duration(dir.filePath(name));
    QCOMPARE(found.has_value(), seconds.isValid());
    // The value is compared only when one was found; a row without a value is fully checked by the
    // line above.
    if (found)
        QCOMPARE(*found, seconds.toDouble());
}

// Opening a FIFO would block until a writer comes, which none ever does: only a
// regular file is probed.
void TestMediaProbes::duration_probe_of_a_stuck_encoder_leaves_no_process()
{
    const QString fifo = dir.filePath("stuck_probe_fifo.ts");
    // mkfifo returns 0 on success; 0600 lets only the owner read and write it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!MediaProcessor::get_media_duration(fifo).has_value());
    // 4000 ms is the bound this test holds the answer to.
    QVERIFY(timer.elapsed() < 4000);  // answered without waiting out the probe's limit
    // The FIFO's name is on the command line of any probe started on it, so a search for it finds
    // a leftover child.
    QVERIFY(!testsupport::process_running("stuck_probe_fifo.ts"));
    QCOMPARE(testsupport::zombie_children(), 0);
}

void TestMediaProbes::audio_probe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("audio");
    QTest::newRow("clip with sound") << "clip.mp4" << true;
    QTest::newRow("clip without sound") << "mute.mkv" << false;
    QTest::newRow("silent clip with Audio: in its title and name") << "Audio: titled.mkv" << false;
    QTest::newRow("audio file") << "tone.wav" << true;
    QTest::newRow("unreadable") << "junk.mp4" << false;
    QTest::newRow("missing") << "nada.mp4" << false;
}

void TestMediaProbes::audio_probe()
{
    QFETCH(QString, name);
    QFETCH(bool, audio);
    QCOMPARE(MediaProcessor::has_audio(dir.filePath(name)), audio);
}

void TestMediaProbes::video_colour_probe_data()
{
    // How the source is made (ffmpeg arguments before the output path; empty: a file of
    // initTestCase), then what the probe reads: pixel format, range, matrix/primaries/
    // transfer, size and the conversion it calls for.
    QTest::addColumn<QString>("name");
    // The ffmpeg arguments that make the source, before the output path; an empty list uses a file
    // of initTestCase.
    QTest::addColumn<QStringList>("make");
    QTest::addColumn<QString>("description");
    // Stored as an int so the column needs no metatype for ColourPath.
    QTest::addColumn<int>("path");

    // Tags all three colour names and the range as BT.709 limited; appended to the HD rows.
    const QStringList bt709{"-colorspace", "bt709", "-color_primaries", "bt709",
                            "-color_trc",  "bt709", "-color_range",     "tv"};
    // Empty fields print as nothing, so "yuv420p  // 64x48" means no range, matrix, primaries or
    // transfer were read.
    QTest::newRow("untagged SD: BT.601")
        << "clip.mp4" << QStringList() << "yuv420p  // 64x48" << int(ColourPath::matrix);
    QTest::newRow("SD, three names")
        << "sd.mp4"
        << QStringList{"-f",
                       "lavfi",
                       "-i",
                       "testsrc2=size=720x576:duration=0.1",
                       "-pix_fmt",
                       "yuv420p",
                       "-colorspace",
                       "bt470bg",
                       "-color_primaries",
                       "bt470bg",
                       "-color_trc",
                       "bt709",
                       "-color_range",
                       "tv"}
        << "yuv420p tv bt470bg/bt470bg/bt709 720x576" << int(ColourPath::matrix);
    QTest::newRow("HD, one name for all three")
        << "hd.mkv"
        << QStringList{"-f",       "lavfi",  "-i", "testsrc2=size=1280x720:duration=0.1",
                       "-pix_fmt", "yuv420p"}
               + bt709
        << "yuv420p tv bt709/bt709/bt709 1280x720" << int(ColourPath::as_is);
    // The expected description matches the progressive HD row, so field order in the probe's
    // output leaves the colour reading unchanged.
    QTest::newRow("interlaced HD, field order with its own parentheses")
        << "interlaced.mkv"
        << QStringList{"-f",       "lavfi",        "-i",     "testsrc2=size=1280x720:duration=0.1",
                       "-vf",      "setfield=tff", "-flags", "+ildct+ilme",
                       "-pix_fmt", "yuv420p"}
               + bt709
        << "yuv420p tv bt709/bt709/bt709 1280x720" << int(ColourPath::as_is);
    // libx265 is used to hold 10-bit samples with the PQ transfer; this is the row whose path is
    // tone_map.
    QTest::newRow("10-bit HDR PQ")
        << "pq.mp4"
        << QStringList{"-f",
                       "lavfi",
                       "-i",
                       "testsrc2=size=64x64:duration=0.1",
                       "-pix_fmt",
                       "yuv420p10le",
                       "-c:v",
                       "libx265",
                       "-x265-params",
                       "log-level=error",
                       "-colorspace",
                       "bt2020nc",
                       "-color_primaries",
                       "bt2020",
                       "-color_trc",
                       "smpte2084",
                       "-color_range",
                       "tv"}
        << "yuv420p10le tv bt2020nc/bt2020/smpte2084 64x64" << int(ColourPath::tone_map);
    // PNG inside a mov gives RGB samples, read as rgb24 full range with the matrix path.
    QTest::newRow("RGB video") << "rgb.mov"
                               << QStringList{"-f",   "lavfi",
                                              "-i",   "testsrc2=size=64x48:duration=0.1",
                                              "-c:v", "png"}
                               << "rgb24 pc // 64x48" << int(ColourPath::matrix);
    // Only the matrix is tagged here, so primaries and transfer print empty before "//".
    QTest::newRow("JPEG: BT.601 full range")
        << "photo.jpg" << QStringList{"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1"}
        << "yuvj420p pc bt470bg// 64x48" << int(ColourPath::matrix);
    // A file with no video gives empty fields, a 0x0 size and as_is.
    QTest::newRow("no video") << "tone.wav" << QStringList() << "  // 0x0"
                              << int(ColourPath::as_is);
}

void TestMediaProbes::video_colour_probe()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QFETCH(QString, description);
    QFETCH(int, path);
    if (!make.isEmpty()) {
        QString err;
        // "-v error -y" keeps ffmpeg quiet and lets a rerun overwrite; the output path comes last.
        QVERIFY2(testsupport::run("ffmpeg",
                                  QStringList{"-v", "error", "-y"} + make
                                      + QStringList{dir.filePath(name)},
                                  nullptr, &err)
                     == 0,
                 qPrintable(err));
    }
    const VideoColour colour = MediaProcessor::probe_streams(dir.filePath(name)).video_colour;
    // The five strings go in one arg call, filling %1 to %5 in a single pass; width and height
    // then fill %6 and %7.
    QCOMPARE(QString("%1 %2 %3/%4/%5 %6x%7")
                 .arg(colour.pixel_format, colour.range, colour.matrix, colour.primaries,
                      colour.transfer)
                 .arg(colour.width)
                 .arg(colour.height),
             description);
    QCOMPARE(int(colour.path()), path);
}

void TestMediaProbes::missing_encoder_gives_no_value()
{
    const QByteArray path = qgetenv("PATH");
    // A PATH naming a directory that does not exist, so no encoder can be found.
    qputenv("PATH", dir.filePath("no-programs-here").toUtf8());
    const std::optional<double> seconds =
        MediaProcessor::get_media_duration(dir.filePath("clip.mp4"));
    const bool audio = MediaProcessor::has_audio(dir.filePath("clip.mp4"));
    // PATH is restored before any check, because a failing QVERIFY returns at once and would leave
    // later tests without ffmpeg.
    qputenv("PATH", path);
    QVERIFY(!seconds.has_value());
    QVERIFY(!audio);
}

// An encoder that never answers: the job's stop reaches the probe, as it reaches an
// encode, and the answer is no audio.
void TestMediaProbes::stop_ends_a_running_audio_probe()
{
    QTemporaryDir fake;
    // A fake ffmpeg that replaces itself with sleep, so the child the probe waits on never
    // answers; its argument is what process_running looks for later.
    const QString script = testsupport::write_script(fake.path(), "ffmpeg", "exec sleep 602.19");
    const QByteArray path = qgetenv("PATH");
    // PATH gets the fake directory so the script is found as ffmpeg.
    qputenv("PATH", testsupport::path_with(fake.path()).toUtf8());

    std::atomic<bool> running{true};
    // The slot is handed to the probe below; the stopper thread reaches that probe's child through
    // it.
    ChildSlot slot(running);
    // After 300 ms the flag is cleared and the slot's child terminated, while the main thread is
    // blocked in has_audio.
    std::thread stopper([&] {
        QThread::msleep(300);
        running = false;
        slot.terminate();
    });
    const bool audio = MediaProcessor::has_audio(dir.filePath("clip.mp4"), &slot);
    // Joined before PATH is restored and before the checks, so the thread has finished with
    // running and slot before they go out of scope.
    stopper.join();
    qputenv("PATH", path);
    QVERIFY(!audio);
    QVERIFY(!testsupport::process_running("sleep 602.19"));
    QCOMPARE(testsupport::zombie_children(), 0);
}

QTEST_GUILESS_MAIN(TestMediaProbes)
#include "test_media_probes.moc"
