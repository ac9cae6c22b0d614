/*
 * Checks the ring widget's fixed 120×120 size, its percentage text and arc span for a given value
 * and maximum, and the colours it actually paints. Spans are compared as whole numbers in
 * sixteenths of a degree, where 5760 is a full turn. Painting is checked by grabbing the widget
 * and reading single pixels on the stroke at the four clock positions.
 */
#include "gui_views/progress_ring.h"

#include <QApplication>
#include <QImage>
#include <QtTest>

using vaskel::ProgressRing;

namespace {

// Exact pixel colours the painted track and arc must have; comparisons below need equality, not
// closeness.
const QColor kTrack(0xd7, 0xd3, 0xe6);
const QColor kArc(0x46, 0x3a, 0x86);

// Points in the middle of the stroke (radius 55 around (60, 60)).
const QPoint kTwelve(59, 5), kThree(114, 59), kSix(59, 114), kNine(5, 59);

// Renders the widget off screen and converts to ARGB32 so pixelColor returns exact, comparable
// values.
QImage painted(ProgressRing &ring)
{
    return ring.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Scans the rectangle with its right and bottom edges included and stops at the first exact match;
// an empty rectangle gives false.
bool has_colour_in(const QImage &image, const QRect &area, const QColor &color)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}

}  // namespace

class TestProgressRing : public QObject {
    Q_OBJECT

private slots:
    void a_new_ring_shows_zero()
    {
        ProgressRing ring;
        QCOMPARE(ring.size(), QSize(120, 120));
        QCOMPARE(ring.minimumSize(), QSize(120, 120));
        QCOMPARE(ring.maximumSize(), QSize(120, 120));
        QCOMPARE(ring.maximum(), 100);
        QCOMPARE(ring.text(), QStringLiteral("0%"));
        QCOMPARE(ring.span(), 0);
    }

    void text_and_span_follow_value_and_maximum_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("span");
        QTest::newRow("0") << 0 << 100 << "0%" << 0;
        // Truncation, not rounding: 29 × 5760 / 100 = 1670.4 gives 1670.
        QTest::newRow("29") << 29 << 100 << "29%" << 1670;  // 1670.4
        QTest::newRow("57") << 57 << 100 << "57%" << 3283;  // 3283.2
        QTest::newRow("58") << 58 << 100 << "58%" << 3340;  // 3340.8
        QTest::newRow("50 reaches 6 o'clock") << 50 << 100 << "50%" << 2880;
        QTest::newRow("100 closes the ring") << 100 << 100 << "100%" << 5760;
        // Text truncates 66.67 to 66, while 2 × 5760 / 3 = 3840 is exact.
        QTest::newRow("two thirds truncated") << 2 << 3 << "66%" << 3840;
        QTest::newRow("one of seven truncated") << 1 << 7 << "14%" << 822;  // 822.86
        // A negative value still yields a span, -5 × 5760 / 100 = -288, but the text becomes
        // "...".
        QTest::newRow("negative value") << -5 << 100 << "..." << -288;
        // Without a positive maximum both the text and the span give up.
        QTest::newRow("maximum 0") << 50 << 0 << "..." << 0;
        QTest::newRow("negative maximum") << 50 << -10 << "..." << 0;
        // 150 × 5760 / 100 = 8640, more than one full turn.
        QTest::newRow("no clamping above maximum") << 150 << 100 << "150%" << 8640;
    }
    void text_and_span_follow_value_and_maximum()
    {
        QFETCH(int, value);
        QFETCH(int, maximum);
        QFETCH(QString, text);
        QFETCH(int, span);
        ProgressRing ring;
        // The maximum is set before the value so each row sees the value against its own maximum.
        ring.setMaximum(maximum);
        ring.setValue(value);
        QCOMPARE(ring.value(), value);
        QCOMPARE(ring.maximum(), maximum);
        QCOMPARE(ring.text(), text);
        QCOMPARE(ring.span(), span);
    }

    // The arc starts at 12 o'clock and runs clockwise over the pale track.
    void the_arc_is_painted_clockwise_from_twelve()
    {
        ProgressRing ring;
        // At value 0 only the track is painted.
        QImage image = painted(ring);
        QCOMPARE(image.pixelColor(kThree), kTrack);
        QCOMPARE(image.pixelColor(kNine), kTrack);

        ring.setValue(50);
        image = painted(ring);
        QCOMPARE(image.pixelColor(kTwelve), kArc);
        QCOMPARE(image.pixelColor(kThree), kArc);
        // Half way, the 9 o'clock point is still uncovered, which shows the direction of travel.
        QCOMPARE(image.pixelColor(kNine), kTrack);
        // The text sits in the middle, in the arc's colour.
        QVERIFY(has_colour_in(image, QRect(30, 45, 60, 30), kArc));

        ring.setValue(100);
        image = painted(ring);
        for (const QPoint &at : {kTwelve, kThree, kSix, kNine})
            QCOMPARE(image.pixelColor(at), kArc);
    }

    void without_a_positive_maximum_only_the_track_shows()
    {
        ProgressRing ring;
        ring.setValue(50);
        // The value stays 50, yet a zero maximum leaves the track bare at every clock point.
        ring.setMaximum(0);
        const QImage image = painted(ring);
        for (const QPoint &at : {kTwelve, kThree, kSix, kNine})
            QCOMPARE(image.pixelColor(at), kTrack);
    }
};

QTEST_MAIN(TestProgressRing)
#include "test_progress_ring.moc"
