/*
 * Hands out the interface's icons. icon asks the installed provider first; when there is none, it
 * throws, or it returns a null icon, icon draws a 24x24 picture itself. The provider lives in one
 * function-local static, which set_icon_provider replaces and icon reads on every call. Drawn
 * icons come from a table that maps lists of alias names to painting functions, each working on a
 * 24x24 grid in a single colour, and any unknown name gets a filled dot. Empty or invalid colours
 * become theme::kIconOnLight.
 */
#include "gui_views/icon_helper.h"

#include "gui_views/theme.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QRectF>
#include <QStringList>

#include <utility>

namespace vaskel {

namespace {

// Absent until start-up installs one; an empty function means absent.
IconProvider &provider()
{
    // A function-local static is built on first use, so installing a provider never depends on the
    // order in which globals are initialised.
    static IconProvider installed;
    return installed;
}

QPen solid_pen(const QColor &color, int width, Qt::PenCapStyle cap = Qt::SquareCap,
               Qt::PenJoinStyle join = Qt::BevelJoin)
{
    return QPen(QBrush(color), width, Qt::SolidLine, cap, join);
}

void _draw_plus(QPainter &p, const QColor &color)
{
    // Width 3 with round caps extends each stroke 1.5 px past its end, so the 6..18 lines cover
    // roughly 4.5..19.5 of the 24 px grid.
    p.setPen(solid_pen(color, 3, Qt::RoundCap));
    p.drawLine(QPoint(12, 6), QPoint(12, 18));
    p.drawLine(QPoint(6, 12), QPoint(18, 12));
}

void _draw_minus(QPainter &p, const QColor &color)
{
    p.setPen(solid_pen(color, 3, Qt::RoundCap));
    p.drawLine(QPoint(6, 12), QPoint(18, 12));
}

void _draw_close(QPainter &p, const QColor &color)
{
    p.setPen(solid_pen(color, 3, Qt::RoundCap));
    // The two diagonals cross at (12,12), the centre of the grid.
    p.drawLine(QPoint(7, 7), QPoint(17, 17));
    p.drawLine(QPoint(17, 7), QPoint(7, 17));
}

void _draw_chevron_up(QPainter &p, const QColor &color)
{
    p.setPen(solid_pen(color, 3, Qt::RoundCap, Qt::RoundJoin));
    // Both arms meet at the apex (12,9), and the round join keeps that tip smooth.
    p.drawLine(QPoint(7, 15), QPoint(12, 9));
    p.drawLine(QPoint(12, 9), QPoint(17, 15));
}

void _draw_chevron_down(QPainter &p, const QColor &color)
{
    p.setPen(solid_pen(color, 3, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPoint(7, 9), QPoint(12, 15));
    p.drawLine(QPoint(12, 15), QPoint(17, 9));
}

void _draw_play(QPainter &p, const QColor &color)
{
    // No pen, so the filled triangle covers exactly its three corners with no outline growing it.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygon({QPoint(8, 6), QPoint(18, 12), QPoint(8, 18)}));
}

void _draw_home(QPainter &p, const QColor &color)
{
    p.setPen(solid_pen(color, 2, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygon({QPoint(5, 12), QPoint(12, 6), QPoint(19, 12)}));
    // The roof polyline meets the body's top edge at y 12; the two vertical lines below draw the
    // door.
    p.drawRect(QRect(7, 12, 10, 8));
    p.drawLine(QPoint(11, 20), QPoint(11, 16));
    p.drawLine(QPoint(13, 20), QPoint(13, 16));
}

QPainterPath _folder_path()
{
    // A folder outline: the tab runs along y 8 from x 4 to 9, steps down to y 10, and the body
    // reaches (20,19); closeSubpath returns to the start.
    QPainterPath path(QPointF(4, 8));
    path.lineTo(9, 8);
    path.lineTo(11, 10);
    path.lineTo(20, 10);
    path.lineTo(20, 19);
    path.lineTo(4, 19);
    path.closeSubpath();
    return path;
}

void _draw_folder(QPainter &p, const QColor &color, bool search = false)
{
    p.setPen(solid_pen(color, 2, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(_folder_path());
    // Search adds a magnifier in the lower right: a 5 px circle from 13 to 18 and a handle from
    // (17,17) to (20,20).
    if (search) {
        p.drawEllipse(QRectF(13, 13, 5, 5));
        p.drawLine(QPoint(17, 17), QPoint(20, 20));
    }
}

void _draw_delete(QPainter &p, const QColor &color)
{
    p.setPen(solid_pen(color, 2));
    p.setBrush(Qt::NoBrush);
    // The lid and its handle sit above the can body, which spans y 10 to 20 with three slats
    // inside.
    p.drawLine(QPoint(8, 8), QPoint(16, 8));
    p.drawLine(QPoint(10, 6), QPoint(14, 6));
    p.drawRect(QRect(8, 10, 8, 10));
    p.drawLine(QPoint(10, 12), QPoint(10, 18));
    p.drawLine(QPoint(12, 12), QPoint(12, 18));
    p.drawLine(QPoint(14, 12), QPoint(14, 18));
}

void _draw_image(QPainter &p, const QColor &color)
{
    p.setPen(solid_pen(color, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(5, 6, 14, 12));
    p.drawEllipse(QRectF(14, 8, 2.5, 2.5));
    // The four segments form a zigzag of hills from (6,17) to (19,16) under the small circle.
    p.drawLine(QPoint(6, 17), QPoint(10, 13));
    p.drawLine(QPoint(10, 13), QPoint(13, 16));
    p.drawLine(QPoint(13, 16), QPoint(16, 12));
    p.drawLine(QPoint(16, 12), QPoint(19, 16));
}

void _draw_movie(QPainter &p, const QColor &color)
{
    p.setPen(solid_pen(color, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(5, 7, 14, 10));
    p.drawLine(QPoint(8, 7), QPoint(8, 17));
    p.drawLine(QPoint(16, 7), QPoint(16, 17));
    // The brush is set only after the frame is drawn, so the frame stays hollow and only the
    // triangle is filled.
    p.setBrush(color);
    p.drawPolygon(QPolygon({QPoint(11, 10), QPoint(15, 12), QPoint(11, 14)}));
}

void _draw_carousel(QPainter &p, const QColor &color)
{
    p.setPen(solid_pen(color, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(5, 8, 7, 8));
    p.drawRect(QRect(12, 6, 7, 12));
    p.drawLine(QPoint(8, 19), QPoint(16, 19));
}

void _draw_dot(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(9, 9, 6, 6));
}

using Drawing = void (*)(QPainter &, const QColor &);

// One row gives several alias names from different icon sets that share one drawing.
struct NamedDrawing {
    QStringList names;
    Drawing draw;
};

// Names are matched exactly, letter case included; the first row that holds the name wins.
const QList<NamedDrawing> &name_table()
{
    // Capture-free lambdas convert to Drawing function pointers, which lets the folder rows fix
    // the search flag.
    static const QList<NamedDrawing> table = {
        {{"mdi.plus", "fa.plus", "fa5s.plus"}, _draw_plus},
        {{"mdi.minus", "fa.minus", "fa5s.minus"}, _draw_minus},
        {{"mdi.close", "fa.close", "fa.times", "fa5s.times"}, _draw_close},
        {{"mdi.chevron-up", "fa.chevron-up", "fa5s.chevron-up"}, _draw_chevron_up},
        {{"mdi.chevron-down", "fa.chevron-down", "fa5s.chevron-down"}, _draw_chevron_down},
        {{"mdi.play", "fa.play", "fa5s.play"}, _draw_play},
        {{"mdi.home", "fa.home", "fa5s.home"}, _draw_home},
        {{"mdi.folder-open", "fa.folder-open", "fa5s.folder-open", "fa.folder", "fa5s.folder"},
         [](QPainter &p, const QColor &c) { _draw_folder(p, c, false); }},
        {{"mdi.folder-search", "fa.search", "fa5s.search"},
         [](QPainter &p, const QColor &c) { _draw_folder(p, c, true); }},
        {{"mdi.delete", "fa.trash", "fa5s.trash", "fa.trash-o"}, _draw_delete},
        {{"mdi.image", "fa.image", "fa5s.image", "fa.picture-o"}, _draw_image},
        {{"mdi.movie", "mdi.movie-open-play", "fa.film", "fa5s.film", "fa.play-circle",
          "fa5s.play-circle"},
         _draw_movie},
        {{"mdi.view-carousel", "fa.clone", "fa5s.clone", "fa.images", "fa5s.images"},
         _draw_carousel},
    };
    return table;
}

Drawing drawing_for(const QString &name)
{
    for (const NamedDrawing &row : name_table()) {
        if (row.names.contains(name, Qt::CaseSensitive))
            return row.draw;
    }
    // Names not in the table still get an icon, a 6x6 dot centred at (12,12).
    return _draw_dot;
}

QColor resolve_color(const QString &color)
{
    const QColor resolved(color.isEmpty() ? theme::kIconOnLight : color);
    // Both "" and an unparseable string such as "not-a-colour" end up as kIconOnLight, so the
    // drawn path never fails on colour.
    return resolved.isValid() ? resolved : QColor(theme::kIconOnLight);
}

QIcon _fallback_icon(const QString &name, const QString &color)
{
    const QColor resolved = resolve_color(color);
    QPixmap pixmap(24, 24);
    // At ratio 1.0 the pixmap is 24 device pixels and matches the drawings' grid, and QIcon scales
    // it when asked for other sizes.
    pixmap.setDevicePixelRatio(1.0);
    // A new pixmap's content is undefined, so it is cleared to transparent before drawing.
    pixmap.fill(Qt::transparent);
    {
        // Scoped so the painter is ended before the pixmap is copied into the icon,
        // also when a drawing step throws.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing_for(name)(painter, resolved);
    }
    return QIcon(pixmap);
}

}  // namespace

QIcon icon(const QString &name, const QString &color)
{
    // The provider is read on each call, so one installed later applies to every icon asked for
    // after that.
    const IconProvider &ask = provider();
    if (ask) {
        try {
            QIcon provided = ask(name, color);
            // A null icon counts as no answer and falls through to the drawn picture.
            if (!provided.isNull())
                return provided;
        } catch (...) {
            // Any provider failure means the drawn icon for this request only.
        }
    }
    return _fallback_icon(name, color);
}

void set_icon_provider(IconProvider provider_function)
{
    // Replaces any earlier provider; an empty function makes every icon the drawn picture.
    provider() = std::move(provider_function);
}

}  // namespace vaskel
