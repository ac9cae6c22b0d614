/*
 * Runs SequenceWorker on small media made at test time, records its log texts, percentages and
 * finish through JobRecorder, and checks the joined transport stream against the broadcast
 * figures. TMPDIR points into the test's own directory so that the worker's scratch directory can
 * be seen from the finished signal and found empty afterwards. Every test ends with
 * verify_clean_end, so any leftover directory, running child or unreaped child fails the test that
 * left it. Failures, refusals, stops and destruction are all required to leave an earlier output
 * file untouched or absent.
 */
#include "app_core/jobs/sequence_worker.h"
#include "support/test_media.h"
#include "support/worker_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vaskel;
using testsupport::Event;
using testsupport::JobRecorder;

namespace {

// The tests compare these texts character for character, so a change to the worker's wording must
// be made here too.
const QString kCancelled = "Proceso cancelado por el usuario.";
const QString kDone = "Secuencia completada con éxito.";

// The leading newline is part of the emitted text; n counts from 1 and total is the number of
// items.
QString processing(int n, int total, const QString &name)
{
    return QString("\nProcesando elemento %1 de %2: %3").arg(n).arg(total).arg(name);
}
const QString kTranscoding = "-> Transcodificando vídeo...";
const QString kStandardising = "-> Estandarizando imagen...";
const QString kStillSegment = "-> Generando segmento de vídeo (con audio silencioso)...";
// Every successful run is expected to leave this note in the worker's directory when finished is
// emitted.
const QString kPartialNote = "partial-output.txt";  // where the job notes its unfinished output
// Only sequences of two or more items log this; the single-item rows expect no join.
const QString kJoining = "\nUniendo todos los segmentos en el archivo final...";

// An absent file yields "<missing>" rather than an empty string, so it can never match an expected
// text, not even an empty one.
QString read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

void write_text(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A successful job's log: the expected texts, then the stream check's verdict on
// what it wrote.
void verify_logs_then_check(const QStringList &logs, const QStringList &expected)
{
    // Every log text except the last one.
    QCOMPARE(logs.mid(0, logs.size() - 1), expected);
    // The stream check's verdict is the last log of a successful job, after the join.
    QVERIFY2(logs.last().startsWith("Verificación del flujo: conforme ("), qPrintable(logs.last()));
}

}  // namespace

class TestSequenceWorker : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root;
    // Set as TMPDIR in initTestCase, so a worker's own directory is created here.
    QString temp_area;  // TMPDIR while the tests run: the workers' directories go here
    QString in_dir;

    QString input(const QString &name) const { return QDir(in_dir).filePath(name); }
    QString out(const QString &name) const { return QDir(root.path()).filePath(name); }

    // Hidden entries are listed too, so a dot-file left behind also breaks the clean end.
    QStringList temp_area_entries() const
    {
        return QDir(temp_area).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // The worker's own directory, seen from the worker thread while it still exists.
    QString only_worker_dir() const
    {
        // Returns an empty string unless exactly one entry exists, so a second directory or stray
        // file shows up as a failed lookup.
        const QStringList entries = temp_area_entries();
        return entries.size() == 1 ? QDir(temp_area).filePath(entries.first()) : QString();
    }

    static void verify_non_decreasing(const QList<int> &values)
    {
        // Each value must lie in 0..100 and be no smaller than the one before it.
        for (int i = 0; i < values.size(); ++i) {
            QVERIFY2(values[i] >= 0 && values[i] <= 100, qPrintable(QString::number(values[i])));
            if (i > 0)
                QVERIFY2(values[i] >= values[i - 1], "percentages must not go back");
        }
    }

    void verify_clean_end()
    {
        // After a job the temporary area must be empty, no process tied to it may still run, and
        // no child may be left unreaped.
        QCOMPARE(temp_area_entries(), QStringList());
        QVERIFY(!testsupport::process_running(temp_area));
        QCOMPARE(testsupport::zombie_children(), 0);
    }

    static void verify_broadcast_stream(const QString &path, double seconds)
    {
        // Checks the output with ffprobe: MPEG-TS holding exactly one H.264 Main 4.0 1080p30
        // yuv420p video stream and one 48 kHz stereo MP2 audio stream.
        const QJsonObject info = testsupport::probe(path);
        const QJsonObject format = info.value("format").toObject();
        QCOMPARE(format.value("format_name").toString(), QString("mpegts"));
        QCOMPARE(info.value("streams").toArray().size(), 2);

        const QJsonArray videos = testsupport::streams_of_type(info, "video");
        QCOMPARE(videos.size(), 1);
        const QJsonObject v = videos.first().toObject();
        QCOMPARE(v.value("codec_name").toString(), QString("h264"));
        QCOMPARE(v.value("profile").toString(), QString("Main"));
        QCOMPARE(v.value("level").toInt(), 40);
        QCOMPARE(v.value("width").toInt(), 1920);
        QCOMPARE(v.value("height").toInt(), 1080);
        QCOMPARE(v.value("r_frame_rate").toString(), QString("30/1"));
        QCOMPARE(v.value("avg_frame_rate").toString(), QString("30/1"));
        QCOMPARE(v.value("pix_fmt").toString(), QString("yuv420p"));

        const QJsonArray audios = testsupport::streams_of_type(info, "audio");
        QCOMPARE(audios.size(), 1);
        const QJsonObject a = audios.first().toObject();
        QCOMPARE(a.value("codec_name").toString(), QString("mp2"));
        QCOMPARE(a.value("sample_rate").toString(), QString("48000"));
        QCOMPARE(a.value("channels").toInt(), 2);

        const double duration = format.value("duration").toString().toDouble();
        // A quarter-second tolerance allows for stream start and end rounding; seconds is the sum
        // of the items' lengths.
        QVERIFY2(qAbs(duration - seconds) < 0.25, qPrintable(QString::number(duration)));
        // A constant mux rate of 10 Mbit/s: the file grows at that rate.
        const double rate = format.value("bit_rate").toString().toDouble();
        // Within 5 % of 10 Mbit/s, i.e. between 9.5e6 and 10.5e6.
        QVERIFY2(rate > 9.5e6 && rate < 10.5e6, qPrintable(QString::number(rate)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        temp_area = out("tmp");
        in_dir = out("in");
        QVERIFY(QDir().mkpath(temp_area));
        QVERIFY(QDir().mkpath(in_dir));
        // QDir::tempPath follows TMPDIR on Unix, and the comparison below confirms it before any
        // worker creates a directory.
        qputenv("TMPDIR", QFile::encodeName(temp_area));
        QCOMPARE(QDir::tempPath(), temp_area);

        // The clips are short and small so each encode is quick; sound.mp4 and silent.mkv differ
        // in whether they carry sound.
        testsupport::make_clip(input("sound.mp4"), 1, 160, 120, true);
        testsupport::make_clip(input("silent.mkv"), 1, 160, 120, false);
        testsupport::make_image(input("still.png"), 320, 200);
        write_text(input("notes.txt"), "not a video\n");
        // The broken files have accepted extensions but no media, so they pass the name check and
        // fail only in the encoder.
        write_text(input("broken.mp4"), "this is no video at all\n");
        write_text(input("broken.png"), "this is no picture at all\n");
        // 20 s of tiny input becomes 20 s of 1080p: still encoding when a stop comes.
        testsupport::make_clip(input("long.mp4"), 20, 160, 120, true);
    }

    void mixed_sequence_becomes_one_broadcast_stream()
    {
        const QString output = out("mixed.ts");
        // Three items of three kinds: a clip with sound, a clip without, and a still image.
        SequenceWorker worker({input("sound.mp4"), input("silent.mkv"), input("still.png")}, output,
                              1);
        QStringList at_finish;
        QString segment_list;
        QFile::Permissions dir_permissions;
        // finished is emitted while the worker's directory still exists, so this handler captures
        // its files, segment list and permissions before cleanup removes them.
        connect(&worker, &SequenceWorker::finished, [&](bool, const QString &) {
            const QString dir = only_worker_dir();
            at_finish = QDir(dir).entryList(QDir::Files, QDir::Name);
            segment_list = read_all(QDir(dir).filePath("concat.txt"));
            dir_permissions = QFileInfo(dir).permissions();
        });
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));

        recorder.verify_outcome(true, kDone);
        verify_logs_then_check(
            recorder.logs(),
            (QStringList{processing(1, 3, "sound.mp4"), kTranscoding,
                         processing(2, 3, "silent.mkv"), kTranscoding,
                         processing(3, 3, "still.png"), kStandardising, kStillSegment, kJoining}));
        // With three items and a join, each item ends on a quarter: 25, 50 and 75, then 100 after
        // the join.
        const QList<int> seen = recorder.percentages();
        verify_non_decreasing(seen);
        for (int mark : {25, 50, 75})
            QVERIFY2(seen.contains(mark), qPrintable(QString::number(mark)));
        QCOMPARE(seen.last(), 100);
        // The final 100 is reported exactly once.
        QCOMPARE(seen.count(100), 1);

        // Sorted by name: the segment list, the still's extracted frame, the partial-output note
        // and one segment per item, numbered from 0000.
        QCOMPARE(at_finish, (QStringList{"concat.txt", "frame_0000.jpg", kPartialNote,
                                         "segment_0000.ts", "segment_0001.ts", "segment_0002.ts"}));
        // One "file '" line per item, in item order.
        QCOMPARE(segment_list.count("file '"), 3);
        QVERIFY(segment_list.indexOf("segment_0000.ts") < segment_list.indexOf("segment_0001.ts"));
        QVERIFY(segment_list.indexOf("segment_0001.ts") < segment_list.indexOf("segment_0002.ts"));
        // Group and other bits must all be clear on the worker's directory; only the owner has
        // access.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QVERIFY(dir_permissions & QFile::ReadOwner);
        QVERIFY(!(dir_permissions & others));

        // Three one-second items give about three seconds.
        verify_broadcast_stream(output, 3.0);
        verify_clean_end();
    }

    // Rows for a one-item sequence of each kind, with the expected logs and worker files.
    void single_item_is_written_directly_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QStringList>("worker_files");

        QTest::newRow("video") << "sound.mp4"
                               << QStringList{processing(1, 1, "sound.mp4"), kTranscoding}
                               << QStringList{kPartialNote};
        QTest::newRow("image") << "still.png"
                               << QStringList{processing(1, 1, "still.png"), kStandardising,
                                              kStillSegment}
                               << QStringList{"frame_0000.jpg", kPartialNote};
    }

    void single_item_is_written_directly()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, logs);
        QFETCH(QStringList, worker_files);

        // A separate output file per row.
        const QString output = out("single-" + item + ".ts");
        SequenceWorker worker({input(item)}, output, 1);
        QStringList at_finish;
        connect(&worker, &SequenceWorker::finished, [&](bool, const QString &) {
            at_finish = QDir(only_worker_dir()).entryList(QDir::Files, QDir::Name);
        });
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));

        recorder.verify_outcome(true, kDone);
        verify_logs_then_check(recorder.logs(), logs);
        QCOMPARE(at_finish, worker_files);
        const QList<int> seen = recorder.percentages();
        verify_non_decreasing(seen);
        // At least one progress value for the item, then the final 100.
        QVERIFY2(seen.size() >= 2, "progress of the item, then 100");
        QCOMPARE(seen.last(), 100);
        verify_broadcast_stream(output, 1.0);
        verify_clean_end();
    }

    void first_failure_ends_the_job_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("attempted");

        const QString sound = input("sound.mp4");
        const QString still = input("still.png");
        const QString missing_video = input("missing.mp4");
        const QString missing_image = input("missing.png");
        const QString broken_video = input("broken.mp4");
        const QString broken_image = input("broken.png");

        // Refusals come before any child starts, in the items' order; encoder failures
        // after the items before them were encoded.
        QTest::newRow("missing video") << QStringList{missing_video, still}
                                       << "Archivo inválido o inexistente: " + missing_video << 0;
        // The refusal names the extension and lists the accepted video extensions.
        QTest::newRow("text file among the items")
            << QStringList{input("notes.txt"), still}
            << "Extensión no permitida: .txt. Permitidas: ['.mp4', '.avi', '.mkv', '.mov', "
               "'.ts', '.wmv', '.flv']"
            << 0;
        // Every item is validated before the first encode, so a missing last item stops the job
        // with nothing started.
        QTest::newRow("missing item last costs no encode")
            << QStringList{sound, still, missing_video}
            << "Archivo inválido o inexistente: " + missing_video << 0;
        // Of two refusals, the one for the earlier item is reported.
        QTest::newRow("first of two refusals")
            << QStringList{still, missing_image, missing_video}
            << "Archivo inválido o inexistente: " + missing_image << 0;
        // Neither is a file to read: no probe or encoder may open them.
        const QString pipe = input("pipe.mp4");
        // The FIFO is made only if it is absent, since it persists in the input directory.
        if (!QFileInfo::exists(pipe))
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QTest::newRow("pipe named like a video")
            << QStringList{still, pipe} << "Archivo inválido o inexistente: " + pipe << 0;
        // A network address is not a local file, so it is refused like a missing file.
        const QString address = "http://127.0.0.1:9912/secret?token=x.mp4";
        QTest::newRow("network address as an item")
            << QStringList{still, address} << "Archivo inválido o inexistente: " + address << 0;
        // The encoder is started on the broken video and fails: one item started.
        QTest::newRow("input the encoder cannot read")
            << QStringList{broken_video, still}
            << "FFmpeg falló al procesar el archivo " + broken_video << 1;
        QTest::newRow("missing image") << QStringList{missing_image, sound}
                                       << "Archivo inválido o inexistente: " + missing_image << 0;
        // The broken image fails during standardisation after its item has started.
        QTest::newRow("image without a picture")
            << QStringList{broken_image, sound}
            << "No se pudo estandarizar la imagen: " + broken_image << 1;
        // The still is finished before the broken video fails, so two items were started.
        QTest::newRow("failure after a finished item")
            << QStringList{still, broken_video, sound}
            << "FFmpeg falló al procesar el archivo " + broken_video << 2;
    }

    void first_failure_ends_the_job()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, message);
        QFETCH(int, attempted);

        const QString output = out("kept.ts");
        // The output is filled beforehand so the test can show that a failed job leaves it as it
        // was.
        write_text(output, "earlier output\n");
        SequenceWorker worker(items, output, 1);
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));

        // An encoder failure's message goes on with the encoder's reason.
        recorder.verify_finished_once_last();
        QVERIFY(!recorder.outcome().success);
        // Only the first line is compared; for encoder failures the encoder's detail follows after
        // a newline.
        QCOMPARE(recorder.outcome().text.section('\n', 0, 0), message);
        if (message.startsWith("FFmpeg falló"))
            QVERIFY2(recorder.outcome().text.contains("\nDetalle de FFmpeg:\n")
                         && recorder.outcome().text.contains("moov atom not found"),
                     qPrintable(recorder.outcome().text));
        // One "Procesando elemento" log per item that was started.
        QCOMPARE(recorder.logs().filter("Procesando elemento").size(), attempted);
        if (attempted == 0)
            QVERIFY(recorder.percentages().isEmpty());
        QVERIFY(!recorder.logs().contains(kJoining));
        const QList<int> seen = recorder.percentages();
        verify_non_decreasing(seen);
        // In the three-item row, the one finished item reached 25 before the failure.
        if (attempted > 1)
            QCOMPARE(seen.last(), 25);
        QCOMPARE(read_all(output), QString("earlier output\n"));
        verify_clean_end();
    }

    void stop_keeps_the_next_child_from_starting_data()
    {
        QTest::addColumn<QStringList>("items");
        // An empty stop_at means stop() is called before the job starts.
        QTest::addColumn<QString>(
            "stop_at");  // the log text on which stop comes; empty: before start
        QTest::addColumn<QStringList>("logs");

        // Stopped before starting: no log at all.
        QTest::newRow("before the run")
            << QStringList{input("sound.mp4")} << QString() << QStringList{};
        QTest::newRow("during the audio probe")
            << QStringList{input("sound.mp4")} << processing(1, 1, "sound.mp4")
            << QStringList{processing(1, 1, "sound.mp4"), kTranscoding};
        QTest::newRow("during image standardisation")
            << QStringList{input("still.png")} << kStandardising
            << QStringList{processing(1, 1, "still.png"), kStandardising, kStillSegment};
        // Two stills are fully processed and the stop comes on the join log, before the joining
        // child starts.
        QTest::newRow("after the last item, before the join")
            << QStringList{input("still.png"), input("still.png")} << kJoining
            << QStringList{processing(1, 2, "still.png"),
                           kStandardising,
                           kStillSegment,
                           processing(2, 2, "still.png"),
                           kStandardising,
                           kStillSegment,
                           kJoining};
    }

    void stop_keeps_the_next_child_from_starting()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, stop_at);
        QFETCH(QStringList, logs);

        const QString output = out("never-written.ts");
        // Removed first so that the existence check at the end means something.
        QFile::remove(output);
        SequenceWorker worker(items, output, 1);
        if (stop_at.isEmpty())
            worker.stop();
        // Runs in the worker thread, right after the log text is emitted.
        connect(&worker, &SequenceWorker::log, [&](const QString &text) {
            if (text == stop_at)
                worker.stop();
        });
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));

        recorder.verify_outcome(false, kCancelled);
        QCOMPARE(recorder.logs(), logs);
        QVERIFY(!QFileInfo::exists(output));
        verify_clean_end();
    }

    void cancel_while_an_item_encodes()
    {
        const QString long_clip = input("long.mp4");
        const QString output = out("kept-on-cancel.ts");
        write_text(output, "earlier output\n");

        // The long clip keeps the first item encoding while the stop arrives.
        SequenceWorker worker({long_clip, input("still.png")}, output, 1);
        JobRecorder recorder;
        bool stopped = false;
        // Stops on the first percentage only; a child must be running at that moment.
        recorder.on_event = [&](const Event &e) {
            if (e.kind == Event::Percent && !stopped) {
                stopped = true;
                QVERIFY(testsupport::process_running(temp_area));
                worker.stop();
            }
        };
        QVERIFY(recorder.run(&worker));

        recorder.verify_outcome(false, kCancelled);
        QCOMPARE(recorder.logs(), (QStringList{processing(1, 2, "long.mp4"), kTranscoding}));
        // With two items the first ends at 33, so anything lower means the stop came mid-encode.
        QVERIFY(recorder.percentages().last() < 33);
        QCOMPARE(read_all(output), QString("earlier output\n"));
        verify_clean_end();
    }

    // The output is a pipe that the test reads only after the stop, so the join is
    // certainly still writing when the stop comes.
    void cancel_while_joining()
    {
        const QString output = out("join-pipe.ts");
        QFile::remove(output);
        // A FIFO as output lets the test hold the joining child on a full pipe by not reading.
        QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
        // O_NONBLOCK keeps the open from waiting for a writer; without a reader the join could not
        // open the pipe for writing.
        const int reader = ::open(QFile::encodeName(output).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);

        SequenceWorker worker({input("still.png"), input("still.png")}, output, 1);
        JobRecorder recorder;
        recorder.watch(&worker);
        worker.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.logs().contains(kJoining) && testsupport::process_running(output), 60000);
        worker.stop();

        char buffer[65536];
        QDeadlineTimer deadline(30000);
        // The pipe is drained until the job finishes, so the joining child is not left blocked
        // writing and can end.
        while (recorder.finished_count() == 0 && !deadline.hasExpired()) {
            while (::read(reader, buffer, sizeof buffer) > 0) {
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QVERIFY(recorder.wait_finished(&worker, 10000));
        ::close(reader);

        recorder.verify_outcome(false, kCancelled);
        // Two items done puts progress at 66 when the join is cancelled.
        QCOMPARE(recorder.percentages().last(), 66);
        QVERIFY(!testsupport::process_running(output));
        verify_clean_end();
    }

    void empty_list_succeeds_without_encoding()
    {
        const QString output = out("empty.ts");
        // No items and no third argument: nothing to encode or join.
        SequenceWorker worker({}, output);
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));
        // A single event: the finish, with no logs or percentages.
        QCOMPARE(recorder.events.size(), 1);
        recorder.verify_outcome(true, kDone);
        QVERIFY(!QFileInfo::exists(output));
        verify_clean_end();
    }

    void destroying_a_running_worker_ends_its_child()
    {
        // The long clip keeps a child running at the moment of destruction.
        auto worker = std::make_unique<SequenceWorker>(
            QStringList{input("long.mp4"), input("still.png")}, out("dropped.ts"), 1);
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::process_running(temp_area), 20000);
        // Destroying the running worker must end and reap its child and remove its directory
        // before verify_clean_end runs.
        worker.reset();
        verify_clean_end();
    }
};

QTEST_MAIN(TestSequenceWorker)
#include "test_sequence_worker.moc"
