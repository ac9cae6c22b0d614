// Loudness to a broadcast norm on real sound: the audio-only measuring run read by
// the engine agrees with ffmpeg's meter, and the gain it derives brings quiet and loud
// sound to the norm through the profile's audio encoder, with the true peak under the
// norm's ceiling and the sound's dynamics untouched away from the peaks it limits.
#include "app_core/encoder/encoder_program.h"
#include "app_core/ffmpeg_processor/broadcast_profile.h"
#include "app_core/jobs/loudness_step.h"
#include "app_core/loudness/loudness_gain.h"
#include "support/broadcast_support.h"
#include "support/test_media.h"

#include <QtTest>

using namespace vaskel;
using testsupport::NoiseLevel;

Q_DECLARE_METATYPE(vaskel::LoudnessNorm)
Q_DECLARE_METATYPE(testsupport::NoiseLevel)

namespace {

// The measuring step as a job takes it, with the child run here.
std::optional<LoudnessMeasurement> measure(const QString &path)
{
    const ChildRunner run = [](const QStringList &command,
                               const std::function<void(const QString &)> &on_line) {
        EncoderProcess child;
        child.start_merged(command);
        while (const std::optional<QString> line = child.read_line())
            on_line(line->trimmed());
        return child.wait();
    };
    return measure_loudness(run, locate_encoder(), path);
}

}  // namespace

class TestLoudness : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString quiet_, loud_, silence_, picture_only_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        quiet_ = dir_.filePath("quiet.mp4");
        loud_ = dir_.filePath("loud.wav");
        silence_ = dir_.filePath("silence.wav");
        picture_only_ = dir_.filePath("mute.mp4");
        testsupport::make_noise_clip(quiet_, 3, NoiseLevel::Quiet);
        testsupport::make_noise_audio(loud_, 3, NoiseLevel::Loud);
        QCOMPARE(testsupport::run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                             "anullsrc=r=48000:cl=stereo", "-t", "2", silence_}),
                 0);
        testsupport::make_clip(picture_only_, 1, 160, 120, false);
    }

    void measurement()
    {
        // The engine's reading of its own run against ffmpeg's meter on the file.
        for (const QString &path : {quiet_, loud_}) {
            const std::optional<LoudnessMeasurement> m = measure(path);
            QVERIFY2(m, qPrintable(path));
            const testsupport::Loudness meter = testsupport::loudness_of(path);
            QVERIFY2(qAbs(m->integrated - meter.integrated) <= 0.2, qPrintable(path));
            QVERIFY2(qAbs(m->true_peak - meter.true_peak) <= 0.2, qPrintable(path));
            QVERIFY(!m->silent());
        }
        QVERIFY(qAbs(measure(quiet_)->integrated - -35) <= 1);
        QVERIFY(qAbs(measure(loud_)->integrated - -12) <= 1);

        // Digital silence: measured, and left alone.
        const std::optional<LoudnessMeasurement> silence = measure(silence_);
        QVERIFY(silence);
        QVERIFY(silence->silent());
        QCOMPARE(loudness_gain_filter(*silence, *loudness_target(LoudnessNorm::EbuR128)),
                 QString());

        // No sound at all: no reading.
        QVERIFY(!measure(picture_only_));
    }

    void gain_reaches_the_norm_data()
    {
        QTest::addColumn<NoiseLevel>("level");
        QTest::addColumn<LoudnessNorm>("norm");
        QTest::newRow("quiet, its click limited, to R128")
            << NoiseLevel::Quiet << LoudnessNorm::EbuR128;
        QTest::newRow("loud to R128") << NoiseLevel::Loud << LoudnessNorm::EbuR128;
        QTest::newRow("quiet to A/85") << NoiseLevel::Quiet << LoudnessNorm::AtscA85;
    }

    void gain_reaches_the_norm()
    {
        QFETCH(NoiseLevel, level);
        QFETCH(LoudnessNorm, norm);
        const QString input = level == NoiseLevel::Quiet ? quiet_ : loud_;
        const LoudnessTarget target = *loudness_target(norm);
        const std::optional<LoudnessMeasurement> measured = measure(input);
        QVERIFY(measured);
        const QString filter = loudness_gain_filter(*measured, target);

        // Through the profile's audio encoder, into a transport stream.
        const QString out =
            dir_.filePath(QStringLiteral("out_%1_%2.ts").arg(int(level)).arg(int(norm)));
        const QStringList args =
            QStringList{"-v", "error", "-y", "-i", input, "-map", "0:a:0", "-af", filter}
            + broadcast_profile::audio_settings() + broadcast_profile::transport_settings()
            + QStringList{out};
        QString err;
        QVERIFY2(testsupport::run("ffmpeg", args, nullptr, &err) == 0, qPrintable(err));

        const testsupport::Loudness result = testsupport::loudness_of(out);
        QVERIFY2(qAbs(result.integrated - target.integrated) <= 1,
                 qPrintable(QString::number(result.integrated)));
        QVERIFY2(result.true_peak <= target.true_peak,
                 qPrintable(QString::number(result.true_peak)));

        // After the click the sound is the input's raised or lowered by the one gain:
        // nothing rides the level.
        const double gain = loudness_gain_db(*measured, target);
        const double before = testsupport::loudness_of(input, 1.5, 1.4).integrated;
        const double after = testsupport::loudness_of(out, 1.5, 1.4).integrated;
        QVERIFY2(qAbs(after - before - gain) <= 0.5,
                 qPrintable(QStringLiteral("%1 -> %2, gain %3").arg(before).arg(after).arg(gain)));
    }
};

QTEST_GUILESS_MAIN(TestLoudness)
#include "test_loudness.moc"
