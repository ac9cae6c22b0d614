/*
 * QtTest checks on output timing. They check video spacing against the 30 fps grid, audio spacing
 * and its end against the picture's, and the engine's transport-stream report. The verify
 * functions fail through QVERIFY, which returns only from the helper itself, so callers must check
 * QTest::currentTestFailed to stop.
 */
#include "support/stream_timing_support.h"

#include "app_core/stream_check/stream_checker.h"

#include <QtTest>

namespace testsupport {

using namespace vaskel;

double video_length(const QList<Packet> &video)
{
    // The list must not be empty.
    return video.last().pts + video.last().duration - video.first().pts;
}

void verify_frame_grid(const QList<Packet> &video)
{
    QVERIFY(video.size() > 1);
    for (int i = 1; i < video.size(); ++i) {
        const double step = video[i].pts - video[i - 1].pts;
        // The tolerance is one 90 kHz tick: a step of 0.033344 s differs from 1/30 by about 11 µs,
        // just under 1/90000.
        QVERIFY2(qAbs(step - frame) < tick,
                 qPrintable(QString("picture %1 follows after %2 ms").arg(i).arg(step * 1000)));
    }
}

void verify_audio_follows(const QList<Packet> &audio, const QList<Packet> &video, double slack)
{
    QVERIFY(audio.size() > 1);
    for (int i = 1; i < audio.size(); ++i) {
        const double step = audio[i].pts - audio[i - 1].pts;
        // Steps must move forward and stay within one 24 ms audio frame plus `slack`.
        QVERIFY2(step > 0 && step <= audio_frame + slack,
                 qPrintable(QString("audio frame %1 follows after %2 ms").arg(i).arg(step * 1000)));
    }
    const double audio_end = audio.last().pts + audio.last().duration;
    const double video_end = video.last().pts + video.last().duration;
    // Audio and picture must end within one audio frame of each other.
    QVERIFY2(qAbs(audio_end - video_end) <= audio_frame,
             qPrintable(QString("audio ends at %1, picture at %2").arg(audio_end).arg(video_end)));
}

void verify_stream_checks(const QString &path)
{
    const StreamReport report = check_transport_stream(path);
    QVERIFY2(report.readable(), qPrintable(report.error_message));
    for (const CheckResult &c : report.checks)
        QVERIFY2(!c.failed(),
                 qPrintable(c.name + ": " + c.figure + " / " + c.limit + " " + c.detail));
    // The buffer check must be present and pass outright, not merely avoid failing.
    QVERIFY(report.check("hrd_buffer")
            && report.check("hrd_buffer")->verdict == CheckVerdict::Pass);
}

}  // namespace testsupport
