/*
 * Paints a fixed-size ring from a value and a maximum: a full pale track, a purple arc covering
 * value/maximum of the circle from twelve o'clock, and the text in the centre. The setters only
 * store the value and schedule a repaint; span() and text() derive everything while painting.
 */
#include "gui_views/progress_ring.h"

#include "gui_views/theme.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QRectF>

namespace vaskel {

namespace {

constexpr int kFullCircle = 360 * 16;  // Qt angles are sixteenths of a degree
constexpr int kTwelveOClock = 90 * 16;
constexpr int kThickness = 10;

}  // namespace

ProgressRing::ProgressRing(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(120, 120);
    setMaximumSize(120, 120);
}

void ProgressRing::setValue(int value)
{
    _value = value;
    update();
}

void ProgressRing::setMaximum(int max_val)
{
    _max = max_val;
    update();
}

// 64-bit products so a large value cannot overflow; division truncates toward zero.
int ProgressRing::span() const
{
    if (_max <= 0)
        return 0;
    // Example: value 25 with maximum 100 gives 25 * 5760 / 100 = 1440, a quarter turn.
    return static_cast<int>(static_cast<qint64>(_value) * kFullCircle / _max);
}

QString ProgressRing::text() const
{
    if (_max <= 0 || _value < 0)
        return QStringLiteral("...");
    // Example: value 1 with maximum 3 gives 100 / 3 = 33, shown as "33%", truncated.
    return QStringLiteral("%1%").arg(static_cast<qint64>(_value) * 100 / _max);
}

void ProgressRing::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The pen is centred on the arc's path, so insetting by half the thickness keeps the stroke
    // inside the widget. At 120 px the arc's rectangle starts at 5,5 and is 110 x 110.
    const qreal half = kThickness / 2.0;
    const QRectF arc_rect(half, half, width() - kThickness, height() - kThickness);

    painter.setPen(
        QPen(QBrush(QColor(theme::kPaleLilac)), kThickness, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(arc_rect, 0, kFullCircle);

    // With a maximum of zero or less, only the track is drawn, and text() shows "...".
    if (_max > 0) {
        painter.setPen(
            QPen(QBrush(QColor(theme::kPurple)), kThickness, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(arc_rect, kTwelveOClock, -span());
    }

    painter.setPen(QColor(theme::kPurple));
    QFont font(QStringLiteral("Segoe UI"), 16);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace vaskel
