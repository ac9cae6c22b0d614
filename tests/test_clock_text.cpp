/*
 * These tests check the helpers that read clock and frame values out of encoder log text, and the
 * helper that writes seconds back as text. parse_time accepts only three colon-separated fields,
 * with whole hours and minutes, and returns 0 for anything else. The duration and time marker
 * finders return an empty optional unless they find two-digit fields with a fraction. The frame
 * finder needs frame= at the start of a word, followed by digits. seconds_text writes at most six
 * decimals, in fixed notation.
 */
#include "app_core/encoder/clock_text.h"

#include <QtTest>

using namespace vaskel;

class TestClockText : public QObject {
    Q_OBJECT
private slots:
    void parse_time_data();
    void parse_time();
    void markers_data();
    void markers();
    void frame_marker_data();
    void frame_marker();
    void seconds_text_data();
    void seconds_text();
};

void TestClockText::parse_time_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");
    QTest::newRow("hours minutes seconds") << "01:02:03.5" << 3723.5;
    QTest::newRow("fraction kept") << "00:00:59.99" << 59.99;
    QTest::newRow("whole seconds") << "00:01:00" << 60.0;
    QTest::newRow("one hour and a half second") << "01:00:00.50" << 3600.5;
    // Only exactly three fields parse; two or four give 0, so 0 doubles as the failure value.
    QTest::newRow("two pieces") << "02:03.5" << 0.0;
    QTest::newRow("four pieces") << "00:01:02:03.5" << 0.0;
    QTest::newRow("letters in hours") << "ab:01:02.0" << 0.0;
    QTest::newRow("letters in seconds") << "00:01:x2.0" << 0.0;
    // Only the last field may carry a fraction; hours and minutes must be whole.
    QTest::newRow("fraction in minutes") << "00:01.5:02.0" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
}

void TestClockText::parse_time()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    QCOMPARE(vaskel::parse_time(text), seconds);
}

void TestClockText::markers_data()
{
    QTest::addColumn<QString>("text");
    // An invalid QVariant means the finder must return no value at all, not 0.
    QTest::addColumn<QVariant>("duration");  // double, or invalid for no value
    QTest::addColumn<QVariant>("time");

    QTest::newRow("input header") << "  Duration: 00:01:02.50, start: 0.000000, bitrate: 1205 kb/s"
                                  << QVariant(62.5) << QVariant();
    QTest::newRow("progress report")
        << "frame=   45 fps= 12 q=-1.0 size=  512kB time=00:00:01.50 bitrate=2796.2kbits/s"
        << QVariant() << QVariant(1.5);
    // N/A gives no duration rather than zero.
    QTest::newRow("duration unknown")
        << "  Duration: N/A, bitrate: N/A" << QVariant() << QVariant();
    // A negative clock, as in the first reports of a run, is not reported.
    QTest::newRow("negative time")
        << "size=0kB time=-00:00:00.02 bitrate=N/A" << QVariant() << QVariant();
    // Without a fraction, neither marker matches, although parse_time alone accepts 00:01:00.
    QTest::newRow("clock without fraction")
        << "Duration: 00:00:05, time=00:00:05" << QVariant() << QVariant();
    // The unusable Duration: N/A is passed over for the next one, 3.25. Of two valid time=
    // markers, the first one, 1.0, wins.
    QTest::newRow("first clock counts")
        << "Duration: N/A Duration: 00:00:03.25 time=00:00:01.00 time=00:00:02.00" << QVariant(3.25)
        << QVariant(1.0);
    // Every clock field must have two digits, so 0:00:03.25 and 00:0:01.00 are both refused.
    QTest::newRow("single-digit fields")
        << "Duration: 0:00:03.25 time=00:0:01.00" << QVariant() << QVariant();
}

void TestClockText::markers()
{
    QFETCH(QString, text);
    QFETCH(QVariant, duration);
    QFETCH(QVariant, time);

    const std::optional<double> found_duration = find_duration_marker(text);
    QCOMPARE(found_duration.has_value(), duration.isValid());
    if (found_duration)
        QCOMPARE(*found_duration, duration.toDouble());

    const std::optional<double> found_time = find_time_marker(text);
    QCOMPARE(found_time.has_value(), time.isValid());
    if (found_time)
        QCOMPARE(*found_time, time.toDouble());
}

void TestClockText::frame_marker_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("frames");  // qint64, or invalid for no value
    QTest::newRow("progress report")
        << "frame=   45 fps= 12 q=-1.0 size=  512kB time=00:00:01.50 bitrate=2796.2kbits/s"
        << QVariant(qint64(45));
    QTest::newRow("final report")
        << "frame=   51 fps=5.3 q=-1.0 Lsize=    2092kB time=00:00:01.69 bitrate=10118.8kbits/s"
        << QVariant(qint64(51));
    // Digits may follow = directly, as well as after the padding blanks seen in the other rows.
    QTest::newRow("no blank after the marker") << "frame=123456 fps=30" << QVariant(qint64(123456));
    // frame= must start a word, so keyframe=3 does not match.
    QTest::newRow("part of a longer word") << "keyframe=3" << QVariant();
    QTest::newRow("no number") << "frame=N/A fps=N/A" << QVariant();
    QTest::newRow("input header") << "  Duration: 00:01:02.50, start: 0.000000" << QVariant();
}

void TestClockText::frame_marker()
{
    QFETCH(QString, text);
    QFETCH(QVariant, frames);
    const std::optional<qint64> found = find_frame_marker(text);
    QCOMPARE(found.has_value(), frames.isValid());
    if (found)
        QCOMPARE(*found, frames.toLongLong());
}

void TestClockText::seconds_text_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 5.0 << "5";
    QTest::newRow("half") << 2.5 << "2.5";
    // 76/30 is 2.5333…, which is written with six decimals as 2.533333.
    QTest::newRow("76 frames at 30 fps, to the microsecond") << 76.0 / 30 << "2.533333";
    QTest::newRow("round number that a shortest form would write as 1e+05") << 100000.0 << "100000";
    // 4e-7 rounds to zero at six decimals and is written as 0, without a decimal point.
    QTest::newRow("below a microsecond") << 4e-7 << "0";
}

void TestClockText::seconds_text()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(vaskel::seconds_text(seconds), text);
}

QTEST_GUILESS_MAIN(TestClockText)
#include "test_clock_text.moc"
