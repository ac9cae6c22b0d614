// Stills made without encoding every second of them: the frames fed to the encoder are
// those of the plain per-frame chain, a group of pictures is repeated by copy only when
// the H.264 buffer model survives it, and what comes out plays and looks as the fully
// encoded still does. Real encoder, standardised 1920x1080 frames (the sizes of the
// groups are what matters).

#include "app_core/ffmpeg_processor/broadcast_profile.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/ffmpeg_processor/repeatable_gop.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "app_core/jobs/sequence_worker.h"
#include "app_core/stream_check/video_access_units.h"
#include "support/stream_timing_support.h"
#include "support/test_media.h"
#include "support/worker_support.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace vaskel;

namespace {

// A photo-like picture: soft gradients with fine grain, or (`noise`) grain only, the
// hardest picture for the encoder.
void make_photo(const QString &path, bool noise)
{
    QRandomGenerator random(noise ? 7 : 3);
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(noise ? 256 : 24));
            if (noise) {
                line[x] = qRgb(grain, int(random.bounded(256)), int(random.bounded(256)));
            } else {
                line[x] = qRgb(qBound(0, x * 255 / 1919 - 12 + grain, 255),
                               qBound(0, y * 255 / 1079 - 12 + grain, 255),
                               qBound(0, 128 + (x - y) / 16 - 12 + grain, 255));
            }
        }
    }
    if (!noise) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor("#c04020"));
        painter.drawEllipse(QPoint(700, 500), 260, 180);
        painter.setPen(QPen(Qt::white, 3));
        for (int i = 0; i < 12; ++i)
            painter.drawLine(100 + i * 140, 900, 180 + i * 140, 1000);
    }
    QVERIFY(image.save(path));
}

// The standardised frame of a picture, as every job makes it.
QString standardise(const QString &picture, const QString &dir)
{
    const QStringList frames = MediaProcessor::prepare_images_for_carousel({picture}, dir);
    return frames.value(0);
}

// Runs an encoder command; its standard output, or no value when it failed.
std::optional<QString> run_encoder(const QStringList &command)
{
    QString out, err;
    if (testsupport::run(command.first(), command.mid(1), &out, &err) == 0)
        return out;
    qWarning("%s", qPrintable(err));
    return std::nullopt;
}

// A command cut after its filter chain, writing a checksum of every filtered picture
// (its timestamp and its samples) in place of the encoded stream.
QString filtered_pictures(QStringList command, const QString &chain, const QString &seconds)
{
    const int vf = command.indexOf("-vf");
    command = command.mid(0, vf + 2);
    command[vf + 1] = chain;
    return run_encoder(command + QStringList{"-t", seconds, "-map", "0:v:0", "-f", "framemd5", "-"})
        .value_or(QString());
}

// A unit, as the fast still makes it, of the frame; `full_start` false leaves the
// encoder starting with its default buffer.
std::vector<AccessUnit> encode_unit(const QString &frame, const QString &unit, bool full_start)
{
    QStringList command = MediaProcessor::get_still_unit_command("ffmpeg", frame, unit);
    if (!full_start)
        command.removeAt(command.indexOf("-x264-params") + 1), command.removeOne("-x264-params");
    if (!run_encoder(command))
        return {};
    return read_video_access_units(unit).units;
}

// The longest run of consecutive groups of pictures in a file that are the same
// picture for picture in size: a repeated group shows as a run as long as the still,
// while a full encode never codes two groups alike.
int longest_repeat(const QString &path)
{
    const std::vector<AccessUnit> units = read_video_access_units(path).units;
    const std::vector<Gop> gops = split_into_gops(units);
    const auto same = [&](const Gop &a, const Gop &b) {
        if (a.count != b.count)
            return false;
        for (std::size_t i = 0; i < a.count; ++i)
            if (units[a.first + i].size_bytes != units[b.first + i].size_bytes)
                return false;
        return true;
    };
    int longest = gops.empty() ? 0 : 1, run = 1;
    for (std::size_t g = 1; g < gops.size(); ++g) {
        run = same(gops[g - 1], gops[g]) ? run + 1 : 1;
        longest = qMax(longest, run);
    }
    return longest;
}

// PSNR (all planes, dB) of the first `seconds` of a file's pictures against the frame
// they show, as the encoder was fed it.
double psnr_against(const QString &path, const QString &frame, int seconds)
{
    const QStringList command{"ffmpeg",
                              "-hide_banner",
                              "-nostats",
                              "-t",
                              QString::number(seconds),
                              "-i",
                              path,
                              "-loop",
                              "1",
                              "-framerate",
                              "1",
                              "-i",
                              frame,
                              "-lavfi",
                              "[1:v]" + broadcast_profile::frame_chain()
                                  + "[ref];[0:v][ref]psnr=shortest=1",
                              "-f",
                              "null",
                              "-"};
    QString err;
    testsupport::run(command.first(), command.mid(1), nullptr, &err);
    const QRegularExpressionMatch m =
        QRegularExpression("PSNR .* average:([0-9.]+|inf)").match(err);
    if (!m.hasMatch())
        return -1;
    return m.captured(1) == "inf" ? 1000 : m.captured(1).toDouble();
}

// A sequence worker whose still unit is encoded from the encoder's default buffer
// start: a unit the gate has to refuse.
class DefaultStartWorker : public SequenceWorker {
public:
    using SequenceWorker::SequenceWorker;

protected:
    QStringList still_unit_command(const QString &encoder, const QString &frame,
                                   const QString &unit) const override
    {
        QStringList command = SequenceWorker::still_unit_command(encoder, frame, unit);
        const int at = command.indexOf("-x264-params");
        command.removeAt(at + 1);
        command.removeAt(at);
        return command;
    }
};

// The sequence's output and what a receiver sees of it: the expected length within
// one frame, the frame grid, the sound following without a hole, every stream check.
void verify_plays_as_encoded(const QString &output, double seconds,
                             double audio_slack = testsupport::tick)
{
    const QList<testsupport::Packet> video = testsupport::packets(output, "v");
    const QList<testsupport::Packet> audio = testsupport::packets(output, "a");
    QVERIFY(!video.isEmpty());
    QVERIFY2(qAbs(testsupport::video_length(video) - seconds) <= testsupport::frame,
             qPrintable(QString("%1 s").arg(testsupport::video_length(video))));
    testsupport::verify_frame_grid(video);
    testsupport::verify_audio_follows(audio, video, audio_slack);
    testsupport::verify_stream_checks(output);
}

}  // namespace

class TestFastStills : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void frames_fed_to_the_encoder_are_unchanged_data();
    void frames_fed_to_the_encoder_are_unchanged();
    void gate_takes_only_a_steady_group();
    void long_still_repeats_one_group_data();
    void long_still_repeats_one_group();
    void refused_or_short_still_is_encoded_in_full_data();
    void refused_or_short_still_is_encoded_in_full();
    void repeated_still_looks_as_good_as_the_full_encode_data();
    void repeated_still_looks_as_good_as_the_full_encode();
    void carousel_repeats_each_pictures_group();

private:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    QString photo_frame;
    QString noise_frame;
    // Outputs of the tests above, by picture: the still's seconds come first in each.
    QHash<QString, QPair<QString, int>> repeated;
    QHash<QString, QPair<QString, int>> full;
};

void TestFastStills::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir(dir.path()).mkdir("photo");
    QDir(dir.path()).mkdir("noise");
    make_photo(path("photo.png"), false);
    make_photo(path("noise.png"), true);
    photo_frame = standardise(path("photo.png"), path("photo"));
    noise_frame = standardise(path("noise.png"), path("noise"));
    QVERIFY(!photo_frame.isEmpty() && !noise_frame.isEmpty());
    testsupport::make_clip(path("clip.mp4"), 1, 160, 120, true, 30);
}

void TestFastStills::frames_fed_to_the_encoder_are_unchanged_data()
{
    QTest::addColumn<bool>("carousel");
    QTest::newRow("still") << false;
    QTest::newRow("carousel") << true;
}

void TestFastStills::frames_fed_to_the_encoder_are_unchanged()
{
    QFETCH(bool, carousel);
    // The chain that converted and then repeated every frame at 30 a second, from a
    // still read at the reader's 25 a second.
    const QString per_frame_chain = broadcast_profile::photo_to_bt709() + ",fps=30,format=yuv420p";
    QStringList command, before;
    if (carousel) {
        const QString list = MediaProcessor::generate_carousel_concat_file(
            {photo_frame, noise_frame}, 1, path("photo"));
        command = MediaProcessor::get_carousel_command(list, QString(), "unused.ts", 2);
        before = command;
    } else {
        command =
            MediaProcessor::get_still_image_segment_command("ffmpeg", photo_frame, 2, "unused.ts");
        before = QStringList{"ffmpeg", "-y", "-loop", "1", "-i", photo_frame};
        before << command.mid(command.indexOf("-f"), 4) << "-vf" << QString();
    }
    const QString now = filtered_pictures(command, broadcast_profile::frame_chain(), "2");
    const QString then = filtered_pictures(before, per_frame_chain, "2");
    QVERIFY(!now.isEmpty());
    QCOMPARE(now.count('\n'), then.count('\n'));
    QCOMPARE(now, then);
    // 60 pictures of two different frames (or one) went through.
    QCOMPARE(now.split('\n').filter(QRegularExpression("^0,")).size(), 60);
}

void TestFastStills::gate_takes_only_a_steady_group()
{
    const SteadyGop steady = steady_gop();
    // 8000 kbit/s for one second, with the 6-byte delimiter of each of the 30 pictures;
    // a full 8000-kbit buffer is one second of delay.
    QCOMPARE(steady.bytes, qint64(1000180));
    QCOMPARE(steady.full_buffer_delay, 90000u);

    const std::vector<AccessUnit> units = encode_unit(photo_frame, path("unit.ts"), true);
    const std::vector<Gop> gops = split_into_gops(units);
    QCOMPARE(int(gops.size()), 2);
    QVERIFY2(gop_repeat_refusal(units, gops, 0).isEmpty(),
             qPrintable(gop_repeat_refusal(units, gops, 0)));
    QVERIFY(judge_gops(path("unit.ts")).repeatable(0));

    // The encoder's default start, 0.9 of the buffer: each repetition would bring a
    // tenth of the buffer too much.
    const std::vector<AccessUnit> default_start =
        encode_unit(photo_frame, path("default_start.ts"), false);
    QVERIFY(!default_start.empty());
    QVERIFY(!gop_repeat_refusal(default_start, split_into_gops(default_start), 0).isEmpty());

    // The first group changed where a stream's first or last group can differ from the
    // steady one.
    struct Case {
        const char *name;
        std::function<void(std::vector<AccessUnit> &)> change;
    };
    const Case cases[] = {
        {"one byte more", [](auto &u) { u[29].size_bytes += 1; }},
        {"one picture fewer",
         [](auto &u) {
             u[1].size_bytes += u[29].size_bytes;
             u.erase(u.begin() + 29);
         }},
        {"no buffering period", [](auto &u) { u[0].initial_cpb_removal_delay.reset(); }},
        // The right size, but nearly all of it in its last picture: the full buffer
        // overflows while the small pictures before it take out less than comes in.
        {"bytes all in the last picture",
         [](auto &u) {
             for (std::size_t i = 0; i < 29; ++i) {
                 u[29].size_bytes += u[i].size_bytes - 100;
                 u[i].size_bytes = 100;
             }
         }},
        // The group after it starting emptier, as when the encoder drains its buffer.
        {"next group starts lower", [](auto &u) { u[30].initial_cpb_removal_delay = 60000; }},
    };
    for (const Case &c : cases) {
        std::vector<AccessUnit> changed = units;
        c.change(changed);
        QVERIFY2(!gop_repeat_refusal(changed, split_into_gops(changed), 0).isEmpty(), c.name);
    }
}

void TestFastStills::long_still_repeats_one_group_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("then_clip");
    // Alone, the still is the output; before a clip it is a segment of the join, whose
    // list takes its length from the repetition's report.
    QTest::newRow("photo alone") << "photo" << 6 << false;
    QTest::newRow("noise photo before a clip") << "noise" << 4 << true;
}

void TestFastStills::long_still_repeats_one_group()
{
    QFETCH(QString, picture);
    QFETCH(int, seconds);
    QFETCH(bool, then_clip);
    const QString output = path("repeated_" + picture + ".ts");
    QStringList items{path(picture + ".png")};
    if (then_clip)
        items << path("clip.mp4");
    SequenceWorker worker(items, output, seconds);
    testsupport::JobRecorder recorder;
    QVERIFY(recorder.run(&worker));
    QVERIFY2(recorder.outcome().success, qPrintable(recorder.outcome().text));
    // The log and the percentage as for any still.
    QVERIFY(recorder.logs().contains(
        QStringLiteral("-> Generando segmento de vídeo (con audio silencioso)...")));
    const QList<int> percentages = recorder.percentages();
    QVERIFY(std::is_sorted(percentages.begin(), percentages.end()));
    QCOMPARE(percentages.last(), 100);

    verify_plays_as_encoded(output, seconds + (then_clip ? 1 : 0));
    QCOMPARE(longest_repeat(output), seconds);
    repeated[picture] = {output, seconds};
}

void TestFastStills::refused_or_short_still_is_encoded_in_full_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("default_start");
    QTest::newRow("group refused") << "photo" << 4 << true;
    QTest::newRow("3 s") << "noise" << 3 << false;
}

void TestFastStills::refused_or_short_still_is_encoded_in_full()
{
    QFETCH(QString, picture);
    QFETCH(int, seconds);
    QFETCH(bool, default_start);
    const QString output = path("full_" + picture + ".ts");
    std::unique_ptr<SequenceWorker> worker(
        default_start ? new DefaultStartWorker({path(picture + ".png")}, output, seconds)
                      : new SequenceWorker({path(picture + ".png")}, output, seconds));
    testsupport::JobRecorder recorder;
    QVERIFY(recorder.run(worker.get()));
    QVERIFY2(recorder.outcome().success, qPrintable(recorder.outcome().text));
    verify_plays_as_encoded(output, seconds);
    QCOMPARE(longest_repeat(output), 1);
    full[picture] = {output, seconds};
}

void TestFastStills::repeated_still_looks_as_good_as_the_full_encode_data()
{
    QTest::addColumn<QString>("picture");
    QTest::newRow("textured photo") << "photo";
    QTest::newRow("noise photo") << "noise";
}

void TestFastStills::repeated_still_looks_as_good_as_the_full_encode()
{
    QFETCH(QString, picture);
    if (!repeated.contains(picture) || !full.contains(picture))
        QSKIP("needs the outputs of the two tests before");
    const QString frame = picture == "photo" ? photo_frame : noise_frame;
    // The last second of a full encode does not count: the encoder ends a stream by
    // spending what its buffer holds, so its last group carries more bytes than the
    // rate gives any group that is repeated (on the noise photo about 0.8 dB more).
    const int seconds = qMin(repeated[picture].second, full[picture].second) - 1;
    const double fast = psnr_against(repeated[picture].first, frame, seconds);
    const double whole = psnr_against(full[picture].first, frame, seconds);
    QVERIFY(fast > 0 && whole > 0);
    qInfo("PSNR %.2f dB repeated, %.2f dB full", fast, whole);
    QVERIFY2(fast >= whole - 0.5, qPrintable(QString("%1 dB against %2 dB").arg(fast).arg(whole)));
}

void TestFastStills::carousel_repeats_each_pictures_group()
{
    testsupport::make_audio(path("song.wav"), 1.3);
    CarouselJob job;
    job.images = QStringList{path("photo.png"), path("noise.png"), path("photo.png")};
    job.audio = path("song.wav");
    job.output = path("carousel.ts");
    job.seconds_per_image = 3;
    FFmpegWorker worker(job);
    testsupport::JobRecorder recorder;
    QVERIFY(recorder.run(&worker));
    recorder.verify_outcome(true, "Proceso completado exitosamente.");
    const QList<int> percentages = recorder.percentages();
    QVERIFY(std::is_sorted(percentages.begin(), percentages.end()));

    // The looped song's restarts leave rounding jitter of a few microseconds.
    verify_plays_as_encoded(job.output, 9, 1e-4);
    // Each picture's group three times in a row: the same picture a second and two
    // seconds later; the next picture after three seconds.
    QCOMPARE(longest_repeat(job.output), 3);
    const QImage first = testsupport::picture_at(job.output, 0.51);
    QVERIFY(!first.isNull());
    QCOMPARE(testsupport::picture_at(job.output, 2.51), first);
    QVERIFY(testsupport::picture_at(job.output, 3.51) != first);
}

QTEST_GUILESS_MAIN(TestFastStills)
#include "test_fast_stills.moc"
