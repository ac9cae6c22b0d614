// Timing of what a receiver plays: a joined sequence must run as one continuous stream
// (picture on its frame grid across every seam, one unbroken sound track, the buffer
// model held), and a carousel must last exactly its images times their seconds. Real
// encoder, tiny sources, packet timestamps read back with ffprobe.

#include "app_core/jobs/carousel_job.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "app_core/jobs/sequence_worker.h"
#include "app_core/stream_check/stream_checker.h"
#include "support/media_packets_support.h"
#include "support/stream_timing_support.h"
#include "support/test_media.h"
#include "support/worker_support.h"

#include <QtTest>

using namespace vaskel;
using testsupport::audio_frame;
using testsupport::frame;
using testsupport::tick;
using testsupport::verify_audio_follows;
using testsupport::verify_frame_grid;
using testsupport::verify_stream_checks;
using testsupport::video_length;

namespace {

void make_source(const QStringList &ffmpeg_args, const QString &path)
{
    QString err;
    const int rc = testsupport::run(
        "ffmpeg", QStringList{"-v", "error", "-y"} + ffmpeg_args + QStringList{path}, nullptr,
        &err);
    QVERIFY2(rc == 0, qPrintable(err));
}

}  // namespace

class TestStreamTiming : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sequence_plays_as_one_continuous_stream();
    void carousel_lasts_exactly_its_images_times_seconds_data();
    void carousel_lasts_exactly_its_images_times_seconds();

private:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

void TestStreamTiming::initTestCase()
{
    QVERIFY(dir.isValid());
    // 1.2 s of picture at 25 fps whose sound starts 60 ms late, as phone recordings do.
    make_source({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1.2", "-itsoffset",
                 "0.06", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1.14",
                 "-pix_fmt", "yuv420p", "-c:v", "libx264", "-c:a", "aac"},
                path("sound.mkv"));
    // 1 s of picture at 30 fps that starts 0.1 s after its sound, as in recorded broadcasts.
    make_source({"-itsoffset", "0.1", "-f", "lavfi", "-i",
                 "testsrc2=size=160x120:rate=30:duration=1", "-f", "lavfi", "-i",
                 "sine=frequency=660:sample_rate=48000:duration=1.1", "-pix_fmt", "yuv420p", "-c:v",
                 "libx264", "-c:a", "pcm_s16le"},
                path("late_picture.mkv"));
    // 22 pictures at 23.976 fps without sound: 0.9176 s, no whole number of frames at 30.
    make_source({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=24000/1001", "-frames:v", "22",
                 "-pix_fmt", "yuv420p"},
                path("silent.mp4"));
    testsupport::make_image(path("still.png"), 320, 200);
}

void TestStreamTiming::sequence_plays_as_one_continuous_stream()
{
    // Clips and an image, each with a segment layout of its own before it is evened out.
    const QString output = path("sequence.ts");
    SequenceWorker worker(
        {path("sound.mkv"), path("still.png"), path("late_picture.mkv"), path("silent.mp4")},
        output, 1);
    testsupport::JobRecorder recorder;
    QVERIFY(recorder.run(&worker));
    QVERIFY2(recorder.outcome().success, qPrintable(recorder.outcome().text));

    const QList<testsupport::Packet> video = testsupport::packets(output, "v");
    const QList<testsupport::Packet> audio = testsupport::packets(output, "a");
    verify_frame_grid(video);
    // One unbroken track: every audio frame right after the one before.
    verify_audio_follows(audio, video, tick);
    for (int i = 1; i < audio.size(); ++i)
        QVERIFY2(audio[i].pts - audio[i - 1].pts >= audio_frame - tick,
                 qPrintable(QString("audio frames %1 and %2 overlap").arg(i - 1).arg(i)));

    // A receiver or analyser reads the rate from the timestamps.
    const QJsonObject v =
        testsupport::streams_of_type(testsupport::probe(output), "video")[0].toObject();
    QCOMPARE(v["r_frame_rate"].toString(), QString("30/1"));
    QCOMPARE(v["avg_frame_rate"].toString(), QString("30/1"));

    // The clips at their own length (the late picture's from the start of its sound), the
    // image at its seconds.
    const double expected = 1.2 + 1 + 1.1 + 22 * 1001.0 / 24000;
    QVERIFY2(qAbs(video_length(video) - expected) <= frame,
             qPrintable(QString("%1 s instead of %2 s").arg(video_length(video)).arg(expected)));

    verify_stream_checks(output);
}

void TestStreamTiming::carousel_lasts_exactly_its_images_times_seconds_data()
{
    QTest::addColumn<bool>("with_audio");
    QTest::newRow("without audio") << false;
    QTest::newRow("with looping audio") << true;
}

void TestStreamTiming::carousel_lasts_exactly_its_images_times_seconds()
{
    QFETCH(bool, with_audio);
    const QStringList images{path("red.png"), path("green.png"), path("blue.png")};
    testsupport::make_image(images[0], 320, 180, "#cc3333");
    testsupport::make_image(images[1], 320, 180, "#33cc33");
    testsupport::make_image(images[2], 320, 180, "#3333cc");
    // Half a second of sound, so it loops many times under the pictures.
    const QString song = with_audio ? path("song.wav") : QString();
    if (with_audio)
        testsupport::make_audio(song, 0.5);

    CarouselJob job;
    job.images = images;
    job.audio = song;
    job.output = path("carousel.ts");
    job.seconds_per_image = 2;
    job.existing_output = ExistingOutput::Replace;
    FFmpegWorker worker(job);
    testsupport::JobRecorder recorder;
    QVERIFY(recorder.run(&worker));
    recorder.verify_outcome(true, "Proceso completado exitosamente.");

    const QList<testsupport::Packet> video = testsupport::packets(path("carousel.ts"), "v");
    QCOMPARE(video.size(), 180);
    verify_frame_grid(video);
    QVERIFY(qAbs(video_length(video) - 6) < tick);
    const QList<testsupport::Packet> audio = testsupport::packets(path("carousel.ts"), "a");
    QCOMPARE(audio.isEmpty(), !with_audio);
    // The looped sound is renumbered at 44.1 kHz, which leaves steps a few
    // hundredths of a millisecond off; anything audible is far larger.
    if (with_audio)
        verify_audio_follows(audio, video, 1e-4);
    verify_stream_checks(path("carousel.ts"));
}

QTEST_MAIN(TestStreamTiming)
#include "test_stream_timing.moc"
