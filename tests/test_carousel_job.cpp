// The carousel job as FFmpegWorker runs it in its own thread: checks before anything
// is made, standardisation that a stop interrupts, the real encode, and an output
// that takes its name only when the job succeeded.
#include "app_core/engine_error.h"
#include "app_core/jobs/carousel_job.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "support/fake_programs.h"
#include "support/test_media.h"
#include "support/worker_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vaskel;
using testsupport::Event;
using testsupport::JobRecorder;

namespace {

// The first log line of a job that has passed its checks and begins preparing its images; several
// tests react to it or expect it.
const QString kStandardising = QStringLiteral("Estandarizando imágenes a 1920x1080...");

QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be read gives a marker that differs from any content, so comparing
    // against expected bytes fails instead of matching empty data.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds a job that shows each image for one second; refusals pass Replace and other tests leave
// the default Keep.
CarouselJob carousel(const QStringList &images, const QString &audio, const QString &output,
                     ExistingOutput existing = ExistingOutput::Keep)
{
    CarouselJob job;
    job.images = images;
    job.audio = audio;
    job.output = output;
    job.seconds_per_image = 1;
    job.existing_output = existing;
    return job;
}

}  // namespace

class TestCarouselJob : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root;
    // initTestCase points TMPDIR here, so job directories made under the temporary location land
    // where verify_nothing_left can list them.
    QString temp_area;  // TMPDIR while the tests run

    QString path(const QString &name) const { return QDir(root.path()).filePath(name); }
    QStringList entries(const QString &dir) const
    {
        // Hidden entries are listed as well, so a leftover dotfile is also caught.
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Nothing of a job is left: no temporary directory, no partial output beside the
    // outputs.
    void verify_nothing_left()
    {
        QVERIFY2(entries(temp_area).isEmpty(), qPrintable(entries(temp_area).join(", ")));
        // Partial outputs are written beside the output in root with a .part ending, so any such
        // file left there means a job did not clean up.
        QCOMPARE(QDir(root.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        temp_area = path("tmp");
        QVERIFY(QDir().mkpath(temp_area));
        // Set before any worker runs, so every job in this test uses temp_area for its temporary
        // files.
        qputenv("TMPDIR", QFile::encodeName(temp_area));

        testsupport::make_image(path("wide.png"), 320, 180, "#336699");
        testsupport::make_image(path("tall.jpg"), 120, 300, "#996633");
        // A file that has a picture's extension but holds text, for the case of an image that
        // cannot be decoded.
        QFile broken(path("broken.png"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("no picture here\n");
        broken.close();
        // Half a second of audio, shorter than any carousel here, so the jobs have to loop it.
        testsupport::make_audio(path("loop.wav"), 0.5);
    }

    void whole_job_with_looping_audio()
    {
        // The broken image sits in the middle, so the frames that are made show whether images
        // keep their places.
        const QStringList images{path("wide.png"), path("broken.png"), path("tall.jpg")};
        const QString output = path("carousel.ts");
        FFmpegWorker worker(carousel(images, path("loop.wav"), output));
        // The command is filled in only when the job reaches the encoder.
        QVERIFY(worker.command.isEmpty());

        // While the encoder runs, the job's directory holds the frames of the
        // decodable images, in their places, and the list.
        QStringList job_files;
        QFile::Permissions job_dir_permissions;
        JobRecorder recorder;
        // Runs in the recorder's thread when the encoder's start is logged, while the encoder is
        // still writing, so the job's directory can be looked at before it is removed.
        recorder.on_event = [&](const Event &e) {
            if (e.kind != Event::Log || !e.text.startsWith("Iniciando: "))
                return;
            // The argument after -i is the concat list, and its directory is the job's directory.
            const QString list = worker.command.at(worker.command.indexOf("-i") + 1);
            job_files = QDir(QFileInfo(list).absolutePath()).entryList(QDir::Files, QDir::Name);
            job_dir_permissions = QFileInfo(QFileInfo(list).absolutePath()).permissions();
        };
        QVERIFY(recorder.run(&worker));
        recorder.verify_outcome(true, "Proceso completado exitosamente.");

        QCOMPARE(recorder.logs().mid(0, 2),
                 (QStringList{kStandardising, "Iniciando: " + worker.command.join(' ')}));
        // Last, the stream check of what was written, before it took the output's name.
        QCOMPARE(recorder.logs().size(), 3);
        QVERIFY2(recorder.logs().last().startsWith("Verificación del flujo: conforme ("),
                 qPrintable(recorder.logs().last()));
        // Frames are named by the image's position in the job, so the broken second image leaves a
        // gap: 0000 and 0002, with no 0001.
        QCOMPARE(job_files, (QStringList{"concat_carousel.txt", "frame_0000.jpg", "frame_0002.jpg",
                                         "partial-output.txt"}));
        // The job's directory must give group and others no permission at all.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QVERIFY(!(job_dir_permissions & others));
        // The encoder writes beside the output, behind the file protocol's prefix.
        QVERIFY(worker.command.last().startsWith("file:" + output + "."));
        QVERIFY(worker.command.last().endsWith(".part"));
        QVERIFY(!recorder.texts().isEmpty());

        // Encoder lines and percentages both arrive while the encode runs.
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
        // Two decodable images of one second each give about 2 s; the half-second audio is looped
        // to fill them, not the other way round.
        QVERIFY2(qAbs(duration - 2.0) < 0.3, qPrintable(QString::number(duration)));
        verify_nothing_left();
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QString>("message");

        const QString never = path("never.ts");
        // With no image decodable, or none given, standardisation has started and is the only log
        // line before the refusal.
        QTest::newRow("no image decodable")
            << QStringList{path("broken.png")} << QString() << never << QStringList{kStandardising}
            << "Error creando lista de imágenes: No se pudo procesar ninguna imagen.";
        QTest::newRow("no image at all")
            << QStringList{} << QString() << never << QStringList{kStandardising}
            << "Error creando lista de imágenes: No se pudo procesar ninguna imagen.";
        // Refused before any image is standardised.
        QTest::newRow("image deleted after it was added")
            << QStringList{path("wide.png"), path("gone.png")} << QString() << never
            << QStringList{}
            << "Error creando lista de imágenes: Archivo inválido o inexistente: "
                   + path("gone.png");
        // A missing audio file is caught by validation, which writes its own log line, and the
        // outcome is a general abort message.
        QTest::newRow("audio deleted after it was chosen")
            << QStringList{path("wide.png"), path("tall.jpg")} << path("gone.mp3") << never
            << QStringList{"Error de validación: Archivo inválido o inexistente: "
                           + path("gone.mp3")}
            << "Proceso abortado por seguridad.";
        // With Replace set, an output named like an input must still be refused rather than
        // written over the input.
        QTest::newRow("output is the audio")
            << QStringList{path("wide.png")} << path("loop.wav") << path("loop.wav")
            << QStringList{}
            << "Error: el archivo de salida es también un archivo de entrada: " + path("loop.wav")
                   + ". Elija otro nombre para la salida.";
        // A relative name is compared against the inputs by the file it names, and the message
        // repeats it as it was given.
        QTest::newRow("output is an image, by a relative name")
            << QStringList{path("wide.png"), path("tall.jpg")} << QString()
            << QDir::current().relativeFilePath(path("tall.jpg")) << QStringList{}
            << "Error: el archivo de salida es también un archivo de entrada: "
                   + QDir::current().relativeFilePath(path("tall.jpg"))
                   + ". Elija otro nombre para la salida.";
        QTest::newRow("output directory missing")
            << QStringList{path("wide.png")} << QString() << path("nowhere/c.ts") << QStringList{}
            << "Error: la carpeta de salida no existe: " + path("nowhere");
    }

    void refusals()
    {
        QFETCH(QStringList, images);
        QFETCH(QString, audio);
        QFETCH(QString, output);
        QFETCH(QStringList, logs);
        QFETCH(QString, message);
        // The inputs' bytes are taken before the job, so the comparisons below show that no
        // refusal altered them.
        const QByteArray wide = read_bytes(path("wide.png"));
        const QByteArray tall = read_bytes(path("tall.jpg"));
        const QByteArray loop = read_bytes(path("loop.wav"));

        FFmpegWorker worker(carousel(images, audio, output, ExistingOutput::Replace));
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));
        recorder.verify_outcome(false, message);
        QCOMPARE(recorder.logs(), logs);
        // No encoder line was ever received, and the empty command shows the encoder was never
        // started.
        QVERIFY(recorder.texts().isEmpty());  // no encoder ran
        QVERIFY(worker.command.isEmpty());

        QCOMPARE(read_bytes(path("wide.png")), wide);
        QCOMPARE(read_bytes(path("tall.jpg")), tall);
        QCOMPARE(read_bytes(path("loop.wav")), loop);
        QVERIFY(!QFileInfo::exists(path("never.ts")));
        verify_nothing_left();
    }

    // A stop while the images are standardised ends the job before any encoder.
    void stop_while_standardising()
    {
        QStringList images;
        // Eight pictures of 3000x2000 keep standardisation busy long enough for the stop to come
        // during it. They are made only once, and a later run of this test reuses them.
        for (int i = 0; i < 8; ++i) {
            images << path(QString("big_%1.png").arg(i));
            if (!QFileInfo::exists(images.last()))
                testsupport::make_image(images.last(), 3000, 2000, "#224466");
        }
        FFmpegWorker worker(carousel(images, QString(), path("stopped.ts")));
        JobRecorder recorder;
        // The stop is requested as soon as standardisation is logged, so the cancellation must
        // come before the encoder's start is logged.
        recorder.on_event = [&worker](const Event &e) {
            if (e.kind == Event::Log && e.text == kStandardising)
                worker.stop();
        };
        QVERIFY(recorder.run(&worker));
        recorder.verify_outcome(false, "Proceso cancelado por el usuario.");
        QCOMPARE(recorder.logs(), QStringList{kStandardising});
        QVERIFY(!QFileInfo::exists(path("stopped.ts")));
        verify_nothing_left();
    }

    void broken_end_keeps_the_old_output_data()
    {
        // The fake script is installed under the name ffmpeg, in a directory put at the front of
        // PATH.
        QTest::addColumn<QString>(
            "fake");  // script standing in for the encoder; empty: the real one
        QTest::addColumn<QString>("message");
        // Writes half a file, states the reason, then its statistics, and fails.
        QTest::newRow("encoder fails after writing half a file")
            << "for a; do last=$a; done\n"
               "printf 'half a stream' > \"${last#file:}\"\n"
               "echo 'av_interleaved_write_frame(): No space left on device'\n"
               "echo 'Error writing trailer of file:out.ts: No space left on device'\n"
               "i=0; while [ $i -lt 12 ]; do echo \"frame= $i fps=0.0 q=-1.0 size=1kB\"; "
               "i=$((i+1)); done\n"
               "exit 1"
            << "No space left on device";
        // The real encoder, with thirty seconds a picture, is still encoding when the first
        // positive percentage makes the test stop it.
        QTest::newRow("cancel while encoding") << QString() << "Proceso cancelado por el usuario.";
    }

    // A failed or cancelled job leaves the file that was at the output's name as it
    // was, and nothing of its own.
    void broken_end_keeps_the_old_output()
    {
        QFETCH(QString, fake);
        QFETCH(QString, message);
        const QString output = path("kept.ts");
        // Something to lose: with Replace set, only a job that succeeded may take the name of this
        // file.
        write_bytes(output, "the old output");

        QTemporaryDir programs(path("programs-XXXXXX"));
        const QByteArray path_before = qgetenv("PATH");
        if (!fake.isEmpty()) {
            testsupport::write_script(programs.path(), "ffmpeg", fake);
            // Set only for the fake row; the cancel row keeps the real encoder found through the
            // original PATH.
            qputenv("PATH", testsupport::path_with(programs.path()).toUtf8());
        }
        CarouselJob job = carousel({path("wide.png"), path("tall.jpg")}, QString(), output,
                                   ExistingOutput::Replace);
        // Thirty seconds a picture lengthens the real encode, so the stop lands in the middle of
        // it.
        job.seconds_per_image = 30;
        FFmpegWorker worker(job);
        JobRecorder recorder;
        // Stops the job at the first positive percentage; in the fake row the expected message is
        // still the reason the script printed, not a cancellation.
        recorder.on_event = [&worker](const Event &e) {
            if (e.kind == Event::Percent && e.value > 0)
                worker.stop();
        };
        const bool ended = recorder.run(&worker);
        // PATH is restored before any QVERIFY, since a failing check leaves the function and would
        // otherwise leave the fake encoder first in PATH for later tests.
        qputenv("PATH", path_before);
        QVERIFY(ended);

        recorder.verify_finished_once_last();
        QVERIFY(!recorder.outcome().success);
        QVERIFY2(recorder.outcome().text.contains(message), qPrintable(recorder.outcome().text));
        QCOMPARE(read_bytes(output), QByteArray("the old output"));
        verify_nothing_left();
        // No process whose command line contains the output's name is left, so no encoder outlived
        // the job.
        QVERIFY(!testsupport::process_running(output));
    }

    // The verdict is the encoder's; a stream that fails the check is reported in the
    // log, and the file is still the user's to look at.
    void failed_stream_check_is_a_warning()
    {
        const QString output = path("not-a-stream.ts");
        // Removed first, so a file left by an earlier run cannot stand in for the one this job
        // should write.
        QFile::remove(output);
        QTemporaryDir programs(path("programs-XXXXXX"));
        // The fake writes bytes that are not a transport stream into the partial output and ends
        // without an error, so the encoder counts as having succeeded.
        testsupport::write_script(programs.path(), "ffmpeg",
                                  "for a; do last=$a; done\n"
                                  "printf 'no transport stream here' > \"${last#file:}\"\n");
        const QByteArray path_before = qgetenv("PATH");
        qputenv("PATH", testsupport::path_with(programs.path()).toUtf8());
        FFmpegWorker worker(carousel({path("wide.png")}, QString(), output));
        JobRecorder recorder;
        const bool ended = recorder.run(&worker);
        qputenv("PATH", path_before);
        QVERIFY(ended);

        // A failed stream check does not change the outcome: the job still reports success.
        recorder.verify_outcome(true, "Proceso completado exitosamente.");
        QVERIFY2(recorder.logs().last().startsWith("Verificación del flujo: Error. "),
                 qPrintable(recorder.logs().last()));
        // The partial file took the output's name even though the check failed, with its bytes
        // unchanged.
        QCOMPARE(read_bytes(output), QByteArray("no transport stream here"));
        verify_nothing_left();
    }
};

QTEST_MAIN(TestCarouselJob)
#include "test_carousel_job.moc"
