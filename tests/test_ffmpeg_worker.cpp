/*
 * Runs FFmpegWorker on real encoder commands and on shell commands that print chosen text, and
 * records every event it emits through JobRecorder. The tests then check the percentages, the
 * stripped text lines and the single final outcome. Percentages come from "time=" positions
 * measured against a length. That length is either given to the worker or read from the first
 * usable "Duration:" line. Failures must report the exit code with the last lines of output.
 * Stopping before the start, stopping while the child runs and destroying a running worker must
 * each leave no child and no zombie behind.
 */
#include "app_core/encoder/encoder_program.h"
#include "app_core/jobs/ffmpeg_worker.h"
#include "support/test_media.h"
#include "support/worker_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>
#include <optional>

using namespace vaskel;
using testsupport::Event;
using testsupport::JobRecorder;
using testsupport::shell_printing;

// Lets the data table carry std::optional<double> through addColumn and QFETCH, so a row can give
// no length at all.
Q_DECLARE_METATYPE(std::optional<double>)

class TestFFmpegWorker : public QObject {
    Q_OBJECT

private:
    // One temporary directory serves every test in the class. The one-second clip is made once in
    // initTestCase, and the real-encoder test expects "Duration: 00:00:01" from it.
    QTemporaryDir dir;
    QString clip;

    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        clip = path("clip.mkv");
        testsupport::make_clip(clip, 1);
    }

    void percentage_rules_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<std::optional<double>>("total");
        QTest::addColumn<QList<int>>("expected");

        using total = std::optional<double>;
        // Each list ends in the 100 sent on success. For example, 1 s of a given 4 s gives 25.
        QTest::newRow("given total") << "time=00:00:01.00\\r" << total(4) << QList<int>{25, 100};
        // 1 s of 3 s is 33.33, which becomes 33.
        QTest::newRow("cut toward zero")
            << "time=00:00:01.00\\r" << total(3) << QList<int>{33, 100};
        // 9 s of 4 s would be 225, so it is capped at 100.
        QTest::newRow("capped at 100") << "time=00:00:09.00\\r" << total(4) << QList<int>{100, 100};
        QTest::newRow("positions need not grow")
            << "time=00:00:02.00\\rtime=00:00:01.00\\r" << total(4) << QList<int>{50, 25, 100};
        QTest::newRow("given total wins over Duration")
            << "Duration: 00:00:02.00, start\\ntime=00:00:01.00\\r" << total(4)
            << QList<int>{25, 100};
        // With no given length, the first report arrives before any Duration and yields nothing.
        // After "Duration: 00:00:02" the same 1 s gives 50.
        QTest::newRow("no percentage before Duration")
            << "time=00:00:01.00\\rDuration: 00:00:02.00, start\\ntime=00:00:01.00\\r" << total()
            << QList<int>{50, 100};
        // A given 0 is ignored, so the later Duration of 2 s is used.
        QTest::newRow("given zero counts as none")
            << "time=00:00:01.00\\rDuration: 00:00:02.00, start\\ntime=00:00:01.00\\r" << total(0)
            << QList<int>{50, 100};
        // The zero Duration is skipped and the 4 s one is taken, so 1 s gives 25.
        QTest::newRow("zero Duration counts as none")
            << "Duration: 00:00:00.00\\nDuration: 00:00:04.00\\ntime=00:00:01.00\\r" << total()
            << QList<int>{25, 100};
        QTest::newRow("first usable Duration kept")
            << "Duration: 00:00:02.00\\nDuration: 00:00:04.00\\ntime=00:00:01.00\\r" << total()
            << QList<int>{50, 100};
        // With no length known, the success 100 is the only percentage.
        QTest::newRow("Duration N/A is no length")
            << "Duration: N/A\\ntime=00:00:01.00\\r" << total() << QList<int>{100};
        // A negative time and "time=N/A" both produce no percentage.
        QTest::newRow("negative position is no report")
            << "time=-00:00:01.00\\rtime=N/A\\r" << total(4) << QList<int>{100};
        // 1.5 s of 2 s gives 75, so fractional seconds count.
        QTest::newRow("fraction kept") << "time=00:00:01.50\\r" << total(2) << QList<int>{75, 100};
    }

    void percentage_rules()
    {
        QFETCH(QString, output);
        QFETCH(std::optional<double>, total);
        QFETCH(QList<int>, expected);

        FFmpegWorker worker(shell_printing(output), total);
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));

        QCOMPARE(recorder.percentages(), expected);
        recorder.verify_finished_once_last();
        QVERIFY(recorder.outcome().success);
        QCOMPARE(recorder.outcome().text, QString("Proceso completado exitosamente."));
        // The event just before the finish is the closing 100 percent.
        QCOMPARE(recorder.events.at(recorder.events.size() - 2).kind, Event::Percent);
    }

    void every_line_goes_out_stripped()
    {
        // Blank lines are still sent, as the empty second entry shows. A lone "\r" ends a line,
        // while "\r\n" ends only one line. A last line with no terminator is still sent.
        FFmpegWorker worker(shell_printing("  padded \\t\\n\\nprogress\\rcrlf\\r\\nlast"));
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));
        QCOMPARE(recorder.texts(), (QStringList{"padded", "", "progress", "crlf", "last"}));
    }

    // The real encoder prints its input's "Duration: " before its progress reports.
    void real_encoder_percentage_from_its_duration_line()
    {
        FFmpegWorker worker({locate_encoder(), "-y", "-i", clip, "-f", "mpegts", path("real.ts")});
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));

        QVERIFY(recorder.outcome().success);
        const QList<int> seen = recorder.percentages();
        QVERIFY2(seen.size() >= 2, "a report after the Duration line, then the final 100");
        QVERIFY(seen.first() > 0);
        QCOMPARE(seen.last(), 100);
        // Only one input was given, so exactly one Duration line is expected among the texts.
        QVERIFY(recorder.texts().filter("Duration: 00:00:01").size() == 1);
        QCOMPARE(testsupport::streams_of_type(testsupport::probe(path("real.ts")), "video").size(),
                 1);
    }

    void failure_messages_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("lines");  // -1: at least 9, so the context is cut to 8

        const QString encoder = locate_encoder();
        const QString missing = path("missing.mp4");
        // The banner makes this run print more than 8 lines. With -hide_banner only one error line
        // is left, and with -v quiet nothing is printed.
        QTest::newRow("encoder with its banner: last 8 lines")
            << QStringList{encoder, "-y", "-i", missing, path("o.ts")} << 1 << -1;
        QTest::newRow("one line: all of it")
            << QStringList{encoder, "-y", "-hide_banner", "-i", missing, path("o.ts")} << 1 << 1;
        QTest::newRow("no line at all")
            << QStringList{encoder, "-y", "-v", "quiet", "-i", missing, path("o.ts")} << 1 << 0;
        // A child killed by a signal is reported with the negative signal number as its code.
        QTest::newRow("ended by a signal")
            << QStringList{"/bin/sh", "-c", "echo before; kill -KILL $$"} << -9 << 1;
    }

    void failure_messages()
    {
        QFETCH(QStringList, command);
        QFETCH(int, code);
        QFETCH(int, lines);

        FFmpegWorker worker(command);
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));

        const QStringList texts = recorder.texts();
        if (lines >= 0)
            QCOMPARE(texts.size(), lines);
        else
            QVERIFY(texts.size() > 8);
        // Only the last 8 lines are kept, or all of them if there are fewer. For example, 12 lines
        // give mid(4).
        const QStringList context = texts.mid(qMax(0, texts.size() - 8));
        recorder.verify_finished_once_last();
        QVERIFY(!recorder.outcome().success);
        // With no output lines, the message ends right after the "Detalle de FFmpeg:" header and
        // its newline.
        QCOMPARE(recorder.outcome().text,
                 QString("Error en procesamiento (Código: %1).\nDetalle de FFmpeg:\n").arg(code)
                     + context.join('\n'));
        // A failed run sends no percentage, not even 100.
        QVERIFY(recorder.percentages().isEmpty());
    }

    void program_that_cannot_start()
    {
        // The program lies in a directory that does not exist, so it cannot start. The only event
        // is the finish, whose text has a detail after the prefix. No percentage is sent even
        // though a length was given.
        FFmpegWorker worker({path("no-such-dir/ffmpeg"), "-y"}, 4.0);
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));
        QCOMPARE(recorder.events.size(), 1);
        QVERIFY(!recorder.outcome().success);
        QVERIFY2(recorder.outcome().text.startsWith("Error inesperado: "),
                 qPrintable(recorder.outcome().text));
        QVERIFY(recorder.outcome().text.size() > QString("Error inesperado: ").size());
    }

    void stop_before_start_starts_no_child()
    {
        const QString marker = path("started-marker");
        // If a child ever ran, the marker file would appear.
        FFmpegWorker worker({"/bin/sh", "-c", "touch '" + marker + "'"});
        worker.stop();
        JobRecorder recorder;
        QVERIFY(recorder.run(&worker));
        QCOMPARE(recorder.events.size(), 1);
        QVERIFY(!recorder.outcome().success);
        QCOMPARE(recorder.outcome().text, QString("Proceso cancelado por el usuario."));
        QVERIFY(!QFileInfo::exists(marker));
    }

    // The child ignores the termination signal and ends with status 0.
    void stop_reaching_a_child_that_succeeds_is_success()
    {
        // The shell ignores TERM, so the stop that follows "ready" does not end it. It still
        // prints "done" and exits with status 0.
        FFmpegWorker worker({"/bin/sh", "-c", "trap '' TERM; echo ready; sleep 0.3; echo done"});
        JobRecorder recorder;
        recorder.on_event = [&](const Event &e) {
            if (e.kind == Event::Text && e.text == "ready")
                worker.stop();
        };
        QVERIFY(recorder.run(&worker));
        QCOMPARE(recorder.texts(), (QStringList{"ready", "done"}));
        QVERIFY(recorder.outcome().success);
        QCOMPARE(recorder.percentages(), QList<int>{100});
    }

    void cancel_while_encoding()
    {
        // The unique file name lets process_running find this encoder by its arguments alone.
        const QString output = path("cancel-" + QUuid::createUuid().toString(QUuid::Id128) + ".ts");
        // -re with the endless testsrc input keeps the encoder running until it is stopped. The 60
        // s length makes percentages appear, and the first one triggers the stop.
        FFmpegWorker worker({locate_encoder(), "-y", "-re", "-f", "lavfi", "-i",
                             "testsrc=size=160x120:rate=30", "-f", "mpegts", output},
                            60.0);
        JobRecorder recorder;
        recorder.on_event = [&](const Event &e) {
            if (e.kind == Event::Percent)
                worker.stop();
        };
        QVERIFY(recorder.run(&worker));

        recorder.verify_finished_once_last();
        QVERIFY(!recorder.outcome().success);
        QCOMPARE(recorder.outcome().text, QString("Proceso cancelado por el usuario."));
        QVERIFY(!recorder.percentages().contains(100));
        QVERIFY(!testsupport::process_running(output));
        QCOMPARE(testsupport::zombie_children(), 0);
    }

    void destroying_a_running_worker_ends_its_child()
    {
        const QString output = path("drop-" + QUuid::createUuid().toString(QUuid::Id128) + ".ts");
        // No length is given here, so only the child's lifetime matters.
        auto worker = std::make_unique<FFmpegWorker>(
            QStringList{locate_encoder(), "-y", "-re", "-f", "lavfi", "-i",
                        "testsrc=size=160x120:rate=30", "-f", "mpegts", output});
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::process_running(output), 20000);
        worker.reset();
        // This is checked at once, without retrying, so the destructor must already have ended and
        // reaped the child.
        QVERIFY(!testsupport::process_running(output));
        QCOMPARE(testsupport::zombie_children(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFFmpegWorker)
#include "test_ffmpeg_worker.moc"
