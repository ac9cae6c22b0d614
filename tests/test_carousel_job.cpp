#include "app_core/engine_error.h"
#include "app_core/jobs/carousel_job.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "support/test_media.h"
#include "support/worker_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vaskel;
using testsupport::JobRecorder;

class TestCarouselJob : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root;
    QString temp_area;  // TMPDIR while the tests run

    QString path(const QString &name) const { return QDir(root.path()).filePath(name); }
    QStringList temp_area_entries() const
    {
        return QDir(temp_area).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        temp_area = path("tmp");
        QVERIFY(QDir().mkpath(temp_area));
        qputenv("TMPDIR", QFile::encodeName(temp_area));

        testsupport::make_image(path("wide.png"), 320, 180, "#336699");
        testsupport::make_image(path("tall.jpg"), 120, 300, "#996633");
        QFile broken(path("broken.png"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("no picture here\n");
        broken.close();
        testsupport::make_audio(path("loop.wav"), 0.5);
    }

    void whole_job_with_looping_audio()
    {
        const QStringList images{path("wide.png"), path("broken.png"), path("tall.jpg")};
        const QString output = path("carousel.ts");

        CarouselJob job;
        job.create_temp_dir();
        QCOMPARE(QFileInfo(job.temp_dir()).absolutePath(), temp_area);
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QVERIFY(!(QFileInfo(job.temp_dir()).permissions() & others));

        job.prepare_frames(images, 1);
        QCOMPARE(job.concat_file(), QDir(job.temp_dir()).filePath("concat_carousel.txt"));
        QCOMPARE(QDir(job.temp_dir()).entryList(QDir::Files, QDir::Name),
                 (QStringList{"concat_carousel.txt", "frame_0000.jpg", "frame_0002.jpg"}));

        const QStringList command = job.build_command(path("loop.wav"), output);
        QVERIFY(command.contains(job.concat_file()));
        QCOMPARE(command.last(), output);

        // Every image gathered counts, the undecodable one too.
        const double total = CarouselJob::total_duration(images.size(), 1);
        QCOMPARE(total, 3.0);
        std::unique_ptr<FFmpegWorker> worker(CarouselJob::create_worker(command, total));
        QVERIFY(!worker->isRunning());
        JobRecorder recorder;
        QVERIFY(recorder.run(worker.get()));
        QVERIFY2(recorder.outcome().success, qPrintable(recorder.outcome().text));
        QVERIFY(!recorder.texts().isEmpty());
        const QList<int> seen = recorder.percentages();
        QCOMPARE(seen.last(), 100);
        // Two frames of a total of three: the ring stops short before the final 100.
        QVERIFY(seen.size() >= 2 && seen.at(seen.size() - 2) < 100);

        const QJsonObject info = testsupport::probe(output);
        const QJsonArray video = testsupport::streams_of_type(info, "video");
        QCOMPARE(video.size(), 1);
        QCOMPARE(video.first().toObject().value("width").toInt(), 1920);
        QCOMPARE(video.first().toObject().value("height").toInt(), 1080);
        QCOMPARE(testsupport::streams_of_type(info, "audio").size(), 1);
        const double duration =
            info.value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(qAbs(duration - 2.0) < 0.3, qPrintable(QString::number(duration)));

        job.remove_files();
        QVERIFY(!QFileInfo::exists(job.concat_file()));
        QVERIFY(!QFileInfo::exists(job.temp_dir()));
        QCOMPARE(temp_area_entries(), QStringList());
        job.remove_files();  // a second end changes nothing
        QVERIFY(QFileInfo::exists(output));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<bool>("validation");
        QTest::addColumn<QString>("message");

        QTest::newRow("no image decodable") << QStringList{path("broken.png")} << QString() << false
                                            << "No se pudo procesar ninguna imagen.";
        QTest::newRow("no image at all")
            << QStringList{} << QString() << false << "No se pudo procesar ninguna imagen.";
        QTest::newRow("image deleted after it was added")
            << QStringList{path("wide.png"), path("gone.png")} << QString() << true
            << "Archivo inválido o inexistente: " + path("gone.png");
        QTest::newRow("audio deleted after it was chosen")
            << QStringList{path("wide.png")} << path("gone.mp3") << true
            << "Archivo inválido o inexistente: " + path("gone.mp3");
    }

    void refusals()
    {
        QFETCH(QStringList, images);
        QFETCH(QString, audio);
        QFETCH(bool, validation);
        QFETCH(QString, message);

        CarouselJob job;
        job.create_temp_dir();
        bool refused_as_validation = false;
        QString refusal;
        try {
            job.prepare_frames(images, 1);
            job.build_command(audio, path("never.ts"));
        } catch (const ValidationError &e) {
            refused_as_validation = true;
            refusal = e.message();
        } catch (const EngineError &e) {
            refusal = e.message();
        }
        QCOMPARE(refusal, message);
        QCOMPARE(refused_as_validation, validation);

        job.remove_files();
        QCOMPARE(temp_area_entries(), QStringList());
        QVERIFY(!QFileInfo::exists(path("never.ts")));
    }

    void removing_files_of_a_job_that_made_none()
    {
        CarouselJob job;
        job.remove_files();
        QVERIFY(job.temp_dir().isEmpty());
        QVERIFY(job.concat_file().isEmpty());
    }
};

QTEST_MAIN(TestCarouselJob)
#include "test_carousel_job.moc"
