#pragma once

#include "gui_views/icon_helper.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

namespace vaskel {

// The Material Design Icons font as Debian's fonts-materialdesignicons-webfont
// installs it: the TrueType font with the glyphs, and the SVG font beside it whose
// glyph-name and unicode attributes give each name its code point. Both are read
// once, on the first request.
class MaterialIconFont {
public:
    MaterialIconFont(const QString &font_file, const QString &table_file);

    static QString installed_font_file();
    static QString installed_table_file();

    // Whether both files are there; a font without them is never asked.
    bool files_present() const;

    // The code point of a glyph name such as "home"; 0 when this version of the font
    // lacks it or the files could not be read.
    uint code_point(const QString &glyph);

    // The glyph of an "mdi." name ("mdi.home" is the glyph "home") drawn in `color`
    // at whatever size the icon is asked for. A null icon for another prefix, a glyph
    // the font lacks, an invalid colour, or a font that did not load.
    QIcon icon(const QString &name, const QString &color);

private:
    void load();

    QString font_file_;
    QString table_file_;
    bool loaded_ = false;
    QString family_;  // empty when the font did not load
    QHash<QString, uint> code_points_;
};

// The provider for the icon helper on this system's installed font; an empty
// function (no provider) when the package's files are missing.
IconProvider installed_material_icon_provider();

}  // namespace vaskel
