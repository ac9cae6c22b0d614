// The encoder program interface against the real ffmpeg: location, line splitting
// while the child runs, termination from another thread, and reaping.
#include "app_core/encoder/encoder_program.h"
#include "app_core/engine_error.h"
#include "support/fake_programs.h"
#include "support/test_media.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <thread>

using namespace vaskel;

class TestEncoderProgram : public QObject {
    Q_OBJECT

private slots:
    void locates_encoder_on_path()
    {
        const QString path = locate_encoder();
        QVERIFY(path.endsWith("ffmpeg"));
        QVERIFY(QFileInfo(path).isExecutable());
    }

    void missing_encoder_gives_spanish_error()
    {
        QTemporaryDir empty;
        const QByteArray old_path = qgetenv("PATH");
        qputenv("PATH", empty.path().toLocal8Bit());
        QString message;
        try {
            locate_encoder();
        } catch (const EncoderNotFoundError &e) {
            message = e.message();
        }
        qputenv("PATH", old_path);
        QVERIFY2(message.contains("No se encontró FFmpeg"), qPrintable(message));
    }

    // A real encode prints progress reports ended by a lone CR; each must arrive as
    // its own line before the child has finished.
    void progress_reports_arrive_as_lines_while_running()
    {
        EncoderProcess process;
        process.start_merged({locate_encoder(), "-hide_banner", "-nostats", "-stats_period", "0.1",
                              "-stats", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t",
                              "30", "-c:v", "libx264", "-preset", "veryslow", "-f", "null", "-"});
        int progress_lines = 0;
        while (auto line = process.read_line()) {
            QVERIFY(!line->contains('\r'));
            QVERIFY(!line->contains('\n'));
            if (line->contains("time=") && ++progress_lines == 3)
                break;
        }
        QCOMPARE(progress_lines, 3);
        process.terminate();
        process.drain();
        QVERIFY(process.wait() != 0);
    }

    void splits_on_lf_cr_and_cr_lf()
    {
        // /usr/bin/printf writes every kind of line ending and bytes that are not
        // UTF-8, which the encoder's own output cannot be made to do on demand.
        EncoderProcess process;
        process.start_merged({"/usr/bin/printf", "one\\ntwo\\rthree\\r\\nfour\\xff\\x80five"});
        QStringList lines;
        while (auto line = process.read_line())
            lines << *line;
        QCOMPARE(process.wait(), 0);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.mid(0, 3), QStringList({"one", "two", "three"}));
        QVERIFY(lines.at(3).startsWith("four"));
        QVERIFY(lines.at(3).endsWith("five"));
    }

    void terminate_from_another_thread_ends_the_child()
    {
        EncoderProcess process;
        process.start_merged({locate_encoder(), "-hide_banner", "-f", "lavfi", "-i",
                              "testsrc2=size=320x240:rate=25", "-f", "null", "-"});
        std::thread stopper([&process] {
            QThread::msleep(300);
            process.terminate();
        });
        while (process.read_line()) {
        }
        stopper.join();
        const int status = process.wait();
        QVERIFY(status != 0);
        // Terminating a child that has been waited for does nothing, and waiting
        // again returns the same status.
        process.terminate();
        QCOMPARE(process.wait(), status);
        QCOMPARE(testsupport::zombie_children(), 0);
    }

    void exit_status_of_signalled_child_is_minus_the_signal()
    {
        EncoderProcess process;
        process.start_merged({"/bin/sleep", "30"});
        process.terminate();
        process.drain();
        QCOMPARE(process.wait(), -15);
    }

    // A child that does not act on the termination signal is killed after a grace
    // period, so a cancelled job always ends.
    void child_ignoring_termination_is_killed()
    {
        EncoderProcess process;
        process.start_merged(
            {"/bin/sh", "-c", "trap '' TERM; echo ready; while :; do sleep 0.2; done"});
        QCOMPARE(process.read_line().value_or(QString()), QString("ready"));
        process.terminate();
        process.drain();
        QCOMPARE(process.wait(), -9);
        QCOMPARE(testsupport::zombie_children(), 0);
    }

    void program_that_cannot_start_throws()
    {
        EncoderProcess process;
        QVERIFY_EXCEPTION_THROWN(process.start_merged({"/nonexistent/ffmpeg", "-version"}),
                                 EngineError);
        QVERIFY(!process.started());
        process.terminate();
    }

    void destructor_reaps_a_running_child()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath("still-running.ts");
        {
            EncoderProcess process;
            process.start_merged({locate_encoder(), "-hide_banner", "-f", "lavfi", "-i",
                                  "testsrc2=size=320x240:rate=25", "-f", "mpegts", marker});
            QVERIFY(process.read_line().has_value());
        }
        QVERIFY(!testsupport::process_running(marker));
        QCOMPARE(testsupport::zombie_children(), 0);
    }

    void captured_run_keeps_streams_apart_and_honours_the_time_limit()
    {
        auto run = run_captured({locate_encoder(), "-version"}, 5000, ChildKind::DurationProbe);
        QVERIFY(run.has_value());
        QVERIFY(run->standard_output.contains("ffmpeg version"));
        QVERIFY(run->standard_error.isEmpty());

        QElapsedTimer timer;
        timer.start();
        // An odd length, so that no other process on a shared machine matches it.
        auto slow = run_captured({"/bin/sleep", "29.731"}, 300, ChildKind::DurationProbe);
        QVERIFY(!slow.has_value());
        QVERIFY(!testsupport::process_running("sleep 29.731"));
        QCOMPARE(testsupport::zombie_children(), 0);

        QVERIFY(!run_captured({"/nonexistent/x"}, 1000, ChildKind::DurationProbe).has_value());
    }

    // With standard error alone on the pipe, standard output is not read.
    void error_only_output_reads_standard_error_alone()
    {
        EncoderProcess process;
        process.start({"/bin/sh", "-c", "echo to-stdout; echo to-stderr >&2"},
                      ChildOutput::ErrorOnly);
        QCOMPARE(process.read_all(1 << 20), QByteArray("to-stderr\n"));
        QCOMPARE(process.wait(), 0);
    }

    // Misbehaving stand-ins for the encoder: a cancel ends each of them within the
    // kill deadline (5 s after the termination signal), and nothing they started is
    // left running.
    void cancel_ends_misbehaving_child_data()
    {
        QTest::addColumn<QString>("body");
        // "$0" makes every process of the script carry its unique path.
        QTest::newRow("ignores the termination signal while printing")
            << "trap '' TERM; echo ready; while :; do echo 'frame= 1 time=00:00:01.00'; done";
        QTest::newRow("a child of its own holds the pipe") << "\"$0\" hold & echo ready; wait";
        QTest::newRow("prints one endless line")
            << "trap '' TERM; echo ready; while :; do printf '%01000d' 0; done";
    }

    void cancel_ends_misbehaving_child()
    {
        QFETCH(QString, body);
        QTemporaryDir dir;
        // Called with "hold", the script is the child that keeps the pipe open and
        // ignores the termination signal.
        const QString script = testsupport::write_script(
            dir.path(), "fake-ffmpeg",
            "if [ \"$1\" = hold ]; then trap '' TERM; while :; do sleep 1; done; fi\n" + body);

        EncoderProcess process;
        process.start_merged({script});
        QCOMPARE(process.read_line().value_or(QString()), QString("ready"));
        QVERIFY(testsupport::process_running(script));

        QElapsedTimer timer;
        timer.start();
        std::thread stopper([&process] { process.terminate(); });
        int lines = 0;
        while (const auto line = process.read_line()) {
            ++lines;
            QVERIFY(line->size() <= 16384);
        }
        const int status = process.wait();
        stopper.join();
        QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(status != 0);
        QVERIFY(!testsupport::process_running(script));
        QCOMPARE(testsupport::zombie_children(), 0);
    }

    // A child that ends while something it started still holds the pipe: reading
    // ends without waiting for that, the status is the child's, and what it left is
    // gone.
    void reading_ends_when_the_child_has_ended()
    {
        QTemporaryDir dir;
        const QString script = testsupport::write_script(
            dir.path(), "fake-ffmpeg",
            "if [ \"$1\" = hold ]; then sleep 601.37; exit; fi\n\"$0\" hold & echo done; exit 0");
        EncoderProcess process;
        process.start_merged({script});
        QStringList lines;
        while (const auto line = process.read_line())
            lines << *line;
        QCOMPARE(lines, QStringList{"done"});
        QCOMPARE(process.wait(), 0);
        QVERIFY(!testsupport::process_running(script));
    }

    void time_limit_kills_the_child()
    {
        EncoderProcess process;
        process.start({"/bin/sleep", "28.913"}, ChildOutput::ErrorOnly);
        process.set_time_limit(300);
        QVERIFY(!process.timed_out());
        process.read_all(1024);
        QCOMPARE(process.wait(), -9);
        QVERIFY(process.timed_out());
        QVERIFY(!testsupport::process_running("sleep 28.913"));
    }

    // A stop that comes before the start prevents it; one that comes later
    // terminates the child that was published.
    void slot_reaches_the_jobs_child()
    {
        std::atomic<bool> running{true};
        ChildSlot slot(running);
        {
            EncoderProcess child;
            QVERIFY(slot.start(child, {"/bin/sleep", "30"}, ChildOutput::Merged));
            slot.terminate();
            child.drain();
            QCOMPARE(child.wait(), -15);
            slot.withdraw(child);
        }
        slot.terminate();  // nothing published: nothing happens
        running = false;
        EncoderProcess refused;
        QVERIFY(!slot.start(refused, {"/bin/sleep", "30"}, ChildOutput::Merged));
        QVERIFY(!refused.started());
    }
};

QTEST_GUILESS_MAIN(TestEncoderProgram)
#include "test_encoder_program.moc"
