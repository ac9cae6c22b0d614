// The broadcast settings as the jobs apply them to real media: each video's sound in a
// sequence and a carousel's looping song brought to the loudness norm, silence left
// alone, the station's identity in the stream a receiver reads, and with every setting
// at its default the sound as it comes.
#include "app_core/jobs/carousel_job.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "app_core/jobs/sequence_worker.h"
#include "app_core/stream_check/stream_checker.h"
#include "support/broadcast_support.h"
#include "support/stream_timing_support.h"
#include "support/test_media.h"
#include "support/worker_support.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

using namespace vaskel;
using testsupport::JobRecorder;
using testsupport::NoiseLevel;

namespace {

QStringList loudness_lines(const JobRecorder &recorder)
{
    return recorder.logs().filter(QRegularExpression("Sonoridad"));
}

}  // namespace

class TestBroadcastJobs : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString quiet_, loud_, still_, song_;

    // Seconds of each item in the sequences below: quiet clip, still, loud clip.
    static constexpr double kClip = 2;
    static constexpr int kStill = 1;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        quiet_ = dir_.filePath("quiet.mp4");
        loud_ = dir_.filePath("loud.mp4");
        still_ = dir_.filePath("still.png");
        song_ = dir_.filePath("song.wav");
        testsupport::make_noise_clip(quiet_, kClip, NoiseLevel::Quiet);
        testsupport::make_noise_clip(loud_, kClip, NoiseLevel::Loud);
        testsupport::make_image(still_, 64, 48);
        testsupport::make_noise_audio(song_, 1.5, NoiseLevel::Loud);
    }

    // A quiet and a loud clip around a still, with R128 and a station's identity: both
    // clips play at the norm, the still's silence stays silence, one line per clip says
    // what was measured and what came out, and receivers list the station's service.
    void sequence_to_the_norm_with_the_station_identity()
    {
        BroadcastSettings settings;
        settings.loudness = LoudnessNorm::EbuR128;
        settings.service_name = "Canal Señal Ñandú";
        settings.provider_name = "Televisión Ávila";
        settings.program_number = 77;
        settings.transport_stream_id = 300;
        settings.pmt_pid = 500;
        settings.start_pid = 600;
        const QString out = dir_.filePath("norm.ts");
        SequenceWorker worker({quiet_, still_, loud_}, out, kStill, ExistingOutput::Keep, settings);
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));
        recorder.verify_outcome(true, "Secuencia completada con éxito.");

        const struct {
            const char *name;
            double start, length;
        } segments[] = {{"quiet", 0, kClip}, {"loud", kClip + kStill, kClip}};
        for (const auto &segment : segments) {
            const testsupport::Loudness l =
                testsupport::loudness_of(out, segment.start, segment.length);
            QVERIFY2(qAbs(l.integrated - -23) <= 1,
                     qPrintable(QString("%1: %2 LUFS").arg(segment.name).arg(l.integrated)));
            QVERIFY2(l.true_peak <= -1,
                     qPrintable(QString("%1: %2 dBTP").arg(segment.name).arg(l.true_peak)));
        }
        const testsupport::Loudness still = testsupport::loudness_of(out, kClip + 0.1, 0.8);
        QVERIFY2(still.integrated <= -70, qPrintable(QString::number(still.integrated)));

        const QStringList lines = loudness_lines(recorder);
        QCOMPARE(lines.size(), 2);
        const QRegularExpression quiet_line(
            "^-> Sonoridad: medida -3[456],\\d LUFS \\(pico -?\\d+,\\d dBTP\\); ganancia "
            "\\+1[123],\\d dB hacia -23,0 LUFS; resultado -2[234],\\d LUFS \\(pico -\\d+,\\d "
            "dBTP\\)\\.$");
        QVERIFY2(quiet_line.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(QRegularExpression("medida -1[123],\\d LUFS .* ganancia "
                                                         "-1[012],\\d dB .* resultado -2[234],")),
                 qPrintable(lines.at(1)));

        const QJsonObject program = testsupport::first_program(out);
        QCOMPARE(program.value("program_num").toInt(), 77);
        QCOMPARE(program.value("pmt_pid").toInt(), 500);
        const QJsonArray streams = program.value("streams").toArray();
        QCOMPARE(streams.size(), 2);
        QCOMPARE(streams.at(0).toObject().value("id").toString(), QString("0x258"));
        QCOMPARE(streams.at(1).toObject().value("id").toString(), QString("0x259"));
        const QJsonObject tags = program.value("tags").toObject();
        QCOMPARE(tags.value("service_name").toString(), settings.service_name);
        QCOMPARE(tags.value("service_provider").toString(), settings.provider_name);
        QCOMPARE(check_transport_stream(out).facts.transport_stream_id, 300);
        testsupport::verify_stream_checks(out);
    }

    // At the defaults the sound comes through at its own level and the stream carries
    // the encoder's own identity, as without settings.
    void sequence_at_the_defaults()
    {
        const QString out = dir_.filePath("defaults.ts");
        SequenceWorker worker({quiet_, loud_}, out, kStill);
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));
        recorder.verify_outcome(true, "Secuencia completada con éxito.");
        QVERIFY(loudness_lines(recorder).isEmpty());

        const double sources[] = {testsupport::loudness_of(quiet_).integrated,
                                  testsupport::loudness_of(loud_).integrated};
        for (int i = 0; i < 2; ++i) {
            const double level = testsupport::loudness_of(out, i * kClip, kClip).integrated;
            QVERIFY2(qAbs(level - sources[i]) <= 0.5,
                     qPrintable(QString("%1 from %2").arg(level).arg(sources[i])));
        }
        const QJsonObject program = testsupport::first_program(out);
        QCOMPARE(program.value("program_num").toInt(), 1);
        QCOMPARE(program.value("pmt_pid").toInt(), 0x1000);
        QCOMPARE(program.value("tags").toObject().value("service_name").toString(),
                 QString("Service01"));
    }

    // The song is measured once and every round of its loop plays at A/85.
    void carousel_song_to_the_norm()
    {
        CarouselJob job;
        job.images = QStringList{still_, still_};
        job.audio = song_;
        job.output = dir_.filePath("carousel.ts");
        job.seconds_per_image = 2;
        job.broadcast.loudness = LoudnessNorm::AtscA85;
        FFmpegWorker worker(job);
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));
        recorder.verify_outcome(true, "Proceso completado exitosamente.");

        const QStringList lines = loudness_lines(recorder);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QRegularExpression("medida -1[123],\\d LUFS .* hacia "
                                                           "-24,0 LUFS; resultado -2[345],")),
                 qPrintable(lines.first()));
        QCOMPARE(recorder.logs().filter("Midiendo").size(), 1);
        const testsupport::Loudness l = testsupport::loudness_of(job.output);
        QVERIFY2(qAbs(l.integrated - -24) <= 1, qPrintable(QString::number(l.integrated)));
        QVERIFY2(l.true_peak <= -2, qPrintable(QString::number(l.true_peak)));
        testsupport::verify_stream_checks(job.output);
    }

    // Pictures repeated by copy (a long still alone, a carousel) are written with the
    // station's identity as well, whichever way the job encoded them.
    void repeated_pictures_keep_the_station_identity_data()
    {
        QTest::addColumn<bool>("carousel");
        QTest::newRow("still of four seconds") << false;
        QTest::newRow("carousel of two seconds a picture") << true;
    }

    void repeated_pictures_keep_the_station_identity()
    {
        QFETCH(bool, carousel);
        BroadcastSettings settings;
        settings.service_name = "Canal Ñ";
        settings.program_number = 9;
        settings.pmt_pid = 700;
        const QString out = dir_.filePath(carousel ? "ident-carousel.ts" : "ident-still.ts");
        JobRecorder recorder;
        if (carousel) {
            CarouselJob job;
            job.images = QStringList{still_, still_};
            job.output = out;
            job.seconds_per_image = 2;
            job.broadcast = settings;
            FFmpegWorker worker(job);
            QVERIFY(recorder.run(&worker));
            recorder.verify_outcome(true, "Proceso completado exitosamente.");
        } else {
            SequenceWorker worker({still_}, out, 4, ExistingOutput::Keep, settings);
            QVERIFY(recorder.run(&worker));
            recorder.verify_outcome(true, "Secuencia completada con éxito.");
        }
        const QJsonObject program = testsupport::first_program(out);
        QCOMPARE(program.value("program_num").toInt(), 9);
        QCOMPARE(program.value("pmt_pid").toInt(), 700);
        QCOMPARE(program.value("tags").toObject().value("service_name").toString(),
                 settings.service_name);
        testsupport::verify_stream_checks(out);
    }
};

QTEST_GUILESS_MAIN(TestBroadcastJobs)
#include "test_broadcast_jobs.moc"
