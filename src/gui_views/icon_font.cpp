/*
 * Turns icon names into icons drawn from an icon font. The font file is registered with Qt's font
 * database, and a separate SVG font file is scanned to map glyph names to code points. Both steps
 * run lazily on the first code-point request and are tried only once; if either fails, the family
 * stays empty, every lookup yields 0, and icon returns a null icon. Each icon wraps a
 * GlyphIconEngine that paints its glyph at whatever size is asked.
 */
#include "gui_views/icon_font.h"

#include "gui_views/theme.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QXmlStreamReader>

#include <memory>

namespace vaskel {

namespace {

const QString kNamePrefix = QStringLiteral("mdi.");

// Draws one glyph of the font, filling the asked square: the font's em square is
// the icon's box, so the glyph keeps the padding its designers gave it.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(const QString &family, uint code_point, const QColor &color)
        : family_(family), code_point_(code_point), color_(color)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The glyph fills the largest centred square that fits. For example, a 32x24 rect gives
        // side 24 and a square starting 4 px in from the left, since (32-24)/2 is 4.
        const int side = qMin(rect.width(), rect.height());
        // A zero or negative extent draws nothing, so the font is never given a pixel size of 0.
        if (side <= 0)
            return;
        QFont font(family_);
        font.setPixelSize(side);
        font.setStyleStrategy(QFont::PreferAntialias);
        QColor color = color_;
        // Disabled icons keep their hue but get 45% of the colour's alpha, so opaque 1.0 becomes
        // 0.45.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.45);
        // Save and restore leave the caller's font, pen and hints as they were before painting.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setFont(font);
        painter->setPen(color);
        const QRect square(rect.x() + (rect.width() - side) / 2,
                           rect.y() + (rect.height() - side) / 2, side, side);
        // Code points above 0xFFFF need two UTF-16 units, which fromUcs4 produces and a single
        // QChar could not hold.
        const char32_t code = code_point_;
        painter->drawText(square, Qt::AlignCenter, QString::fromUcs4(&code, 1));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new QPixmap has undefined content, so it is cleared first and only the glyph ends up
        // opaque.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The glyph scales to any size, so the asked size is always the size delivered.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine *clone() const override
    {
        // The engine holds only three values, so a fresh engine built from them paints the same
        // icon.
        return new GlyphIconEngine(family_, code_point_, color_);
    }

private:
    QString family_;
    uint code_point_;
    QColor color_;
};

// glyph-name -> code point, read with a streaming reader: the SVG font is large and
// only two attributes of each glyph element matter.
QHash<QString, uint> read_code_points(const QString &table_file)
{
    // An unreadable file gives an empty table, which load treats as a font that did not load.
    QHash<QString, uint> table;
    QFile file(table_file);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        // Only glyph start elements are read; every other token, including end elements and text,
        // is skipped.
        if (reader.readNext() != QXmlStreamReader::StartElement
            || reader.name() != QLatin1String("glyph"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString name = attributes.value(QLatin1String("glyph-name")).toString();
        const QVector<uint> code = attributes.value(QLatin1String("unicode")).toString().toUcs4();
        // Glyphs with no name, or whose unicode attribute is empty or holds more than one code
        // point, are dropped. A repeated name replaces the earlier entry.
        if (!name.isEmpty() && code.size() == 1)
            table.insert(name, code.front());
    }
    // A malformed file yields no table at all rather than a partial one.
    if (reader.hasError())
        table.clear();
    return table;
}

}  // namespace

MaterialIconFont::MaterialIconFont(const QString &font_file, const QString &table_file)
    : font_file_(font_file), table_file_(table_file)
{
}

QString MaterialIconFont::installed_font_file()
{
    return QStringLiteral("/usr/share/fonts/truetype/materialdesignicons-webfont/"
                          "materialdesignicons-webfont.ttf");
}

QString MaterialIconFont::installed_table_file()
{
    return QStringLiteral("/usr/share/fonts/svg/materialdesignicons-webfont/"
                          "materialdesignicons-webfont.svg");
}

bool MaterialIconFont::files_present() const
{
    // Both paths must be regular files; a directory at either path fails the check.
    return QFileInfo(font_file_).isFile() && QFileInfo(table_file_).isFile();
}

void MaterialIconFont::load()
{
    if (loaded_)
        return;
    // Set before the attempt, so a failed load is not retried on every request.
    loaded_ = true;
    // A negative id means the font could not be registered, which gives an empty family list.
    const int id = QFontDatabase::addApplicationFont(font_file_);
    const QStringList families =
        id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty())
        return;
    code_points_ = read_code_points(table_file_);
    // The family is set only when both the font and the table loaded; an empty family_ is the one
    // failure signal code_point checks.
    if (!code_points_.isEmpty())
        family_ = families.front();
}

uint MaterialIconFont::code_point(const QString &glyph)
{
    load();
    return family_.isEmpty() ? 0 : code_points_.value(glyph, 0);
}

QIcon MaterialIconFont::icon(const QString &name, const QString &color)
{
    if (!name.startsWith(kNamePrefix))
        return QIcon();
    const uint code = code_point(name.mid(kNamePrefix.size()));
    // An empty colour means the theme default. A colour string QColor cannot parse gives a null
    // icon, so the helper draws its fallback.
    const QColor resolved(color.isEmpty() ? theme::kIconOnLight : color);
    if (code == 0 || !resolved.isValid())
        return QIcon();
    // The QIcon takes ownership of the new engine.
    return QIcon(new GlyphIconEngine(family_, code, resolved));
}

IconProvider installed_material_icon_provider()
{
    // Shared, so every copy of the returned function uses one font object and its single load.
    auto font = std::make_shared<MaterialIconFont>(MaterialIconFont::installed_font_file(),
                                                   MaterialIconFont::installed_table_file());
    if (!font->files_present())
        return {};
    // Nothing is loaded here; the font and table are read on the first icon request.
    return [font](const QString &name, const QString &color) { return font->icon(name, color); };
}

}  // namespace vaskel
