/*
 * Checks vaskel::icon, which turns an icon name and a colour text into a QIcon. It covers a
 * built-in drawn set with a dot for unknown names, fallback to lilac for missing or bad colours,
 * and aliases under other name prefixes. It also covers an optional provider that is asked first,
 * and MaterialIconFont, which draws glyphs from an installed font and its name table. picture and
 * drawn render every icon at 24 by 24 in ARGB32, so renderings from different calls compare pixel
 * by pixel. cleanup clears the provider after each test function, so a provider installed in one
 * test never reaches the next. The two font tests rely on the font package being installed.
 */
#include "gui_views/icon_font.h"
#include "gui_views/icon_helper.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

#include <memory>
#include <stdexcept>

using vaskel::icon;

namespace {

// The colour used when none is given or the text is not a colour; it equals #463a86, the text some
// tests pass.
const QColor kLilac(0x46, 0x3a, 0x86);

QImage picture(const QIcon &icon)
{
    // Converting to ARGB32 gives every rendering one pixel format, so comparisons of whole images
    // depend only on their pixels.
    return icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// An omitted colour is passed on as an empty string, and a provider receives it as such.
QImage drawn(const QString &name, const QString &color = QString())
{
    return picture(icon(name, color));
}

// The dot as it must look: one disc of diameter 6 centred at (12, 12).
void verify_dot(const QImage &image, const QColor &color)
{
    QCOMPARE(image.size(), QSize(24, 24));
    // (12, 12) and (11, 11) both lie within the radius of 3.
    QCOMPARE(image.pixelColor(12, 12), color);
    QCOMPARE(image.pixelColor(11, 11), color);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            // Pixel centres sit at half units. Any pixel whose centre lies more than 4 from the
            // middle must be fully clear, which leaves one unit for antialiasing. For (17, 12), dx
            // is 5.5 and 30.25 exceeds 16, so it must be clear; (15, 12), with dx 3.5, is not
            // checked.
            const double dx = x + 0.5 - 12, dy = y + 0.5 - 12;
            if (dx * dx + dy * dy > 4.0 * 4.0 && qAlpha(image.pixel(x, y)) != 0)
                QFAIL(qPrintable(
                    QStringLiteral("pixel (%1, %2) outside the dot is painted").arg(x).arg(y)));
        }
    }
}

}  // namespace

class TestIcons : public QObject {
    Q_OBJECT

private slots:
    // An empty provider restores the drawn set after every test function.
    void cleanup() { vaskel::set_icon_provider({}); }

    void names_outside_the_table_give_the_dot_data()
    {
        QTest::addColumn<QString>("name");
        // Names are matched exactly: case counts, blanks are not trimmed, and the prefix is
        // required.
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown") << QStringLiteral("mdi.rocket");
        QTest::newRow("no prefix") << QStringLiteral("plus");
        QTest::newRow("upper-case glyph") << QStringLiteral("mdi.Plus");
        QTest::newRow("upper-case prefix") << QStringLiteral("MDI.plus");
        QTest::newRow("trailing blank") << QStringLiteral("mdi.plus ");
    }
    void names_outside_the_table_give_the_dot()
    {
        QFETCH(QString, name);
        verify_dot(drawn(name), kLilac);
        // The dot follows the asked colour too.
        verify_dot(drawn(name, QStringLiteral("#FFFFFF")), Qt::white);
    }

    void colour_text_is_resolved_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("not given") << QString() << kLilac;
        QTest::newRow("white") << QStringLiteral("#FFFFFF") << QColor(Qt::white);
        QTest::newRow("named") << QStringLiteral("red") << QColor(Qt::red);
        // Unparsable text and a hex string of the wrong length both fall back to lilac.
        QTest::newRow("garbage") << QStringLiteral("not-a-colour") << kLilac;
        QTest::newRow("short hex") << QStringLiteral("#12") << kLilac;
    }
    void colour_text_is_resolved()
    {
        QFETCH(QString, color);
        QFETCH(QColor, expected);
        // Inside the play triangle, far from its antialiased edges.
        QCOMPARE(drawn(QStringLiteral("mdi.play"), color).pixelColor(11, 12), expected);
    }

    // One painted and one empty pixel per drawing, chosen where a wrong or swapped
    // drawing would differ.
    void each_drawing_follows_its_outline_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("painted");
        QTest::addColumn<QPoint>("empty");
        QTest::newRow("plus") << "mdi.plus" << QPoint(12, 8) << QPoint(8, 8);
        QTest::newRow("minus") << "mdi.minus" << QPoint(8, 12) << QPoint(12, 8);
        QTest::newRow("close") << "mdi.close" << QPoint(9, 9) << QPoint(12, 7);
        QTest::newRow("chevron up") << "mdi.chevron-up" << QPoint(12, 9) << QPoint(12, 14);
        QTest::newRow("chevron down") << "mdi.chevron-down" << QPoint(12, 14) << QPoint(12, 9);
        QTest::newRow("play") << "mdi.play" << QPoint(10, 12) << QPoint(16, 7);
        QTest::newRow("home") << "mdi.home" << QPoint(7, 15) << QPoint(9, 15);
        QTest::newRow("folder") << "mdi.folder-open" << QPoint(4, 15) << QPoint(13, 15);
        QTest::newRow("folder search") << "mdi.folder-search" << QPoint(13, 15) << QPoint(15, 15);
        QTest::newRow("bin") << "mdi.delete" << QPoint(12, 15) << QPoint(5, 15);
        QTest::newRow("picture") << "mdi.image" << QPoint(5, 12) << QPoint(8, 9);
        QTest::newRow("film") << "mdi.movie" << QPoint(12, 12) << QPoint(13, 8);
        QTest::newRow("carousel") << "mdi.view-carousel" << QPoint(12, 19) << QPoint(8, 11);
    }
    void each_drawing_follows_its_outline()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, painted);
        QFETCH(QPoint, empty);
        // Drawn in white, so a painted pixel compares to a known colour and an empty one to zero
        // alpha.
        const QImage image = drawn(name, QStringLiteral("#FFFFFF"));
        QCOMPARE(image.pixelColor(painted), QColor(Qt::white));
        QCOMPARE(qAlpha(image.pixel(empty)), 0);
        // The corners stay clear for every drawing.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(23, 23)), 0);
    }

    // The fourteen names the interface asks for: none is the dot, and only the two
    // film names share a picture.
    void application_names_give_distinct_drawings()
    {
        const QStringList names = {"mdi.plus",
                                   "mdi.minus",
                                   "mdi.delete",
                                   "mdi.chevron-up",
                                   "mdi.chevron-down",
                                   "mdi.folder-search",
                                   "mdi.home",
                                   "mdi.image",
                                   "mdi.movie",
                                   "mdi.folder-open",
                                   "mdi.play",
                                   "mdi.close",
                                   "mdi.movie-open-play",
                                   "mdi.view-carousel"};
        // Keeps the list in step with the count in the comment above.
        QCOMPARE(names.size(), 14);
        // mdi.none is outside the table, so it renders the dot.
        const QImage dot = drawn(QStringLiteral("mdi.none"));
        QHash<QString, QImage> pictures;
        for (const QString &name : names) {
            pictures.insert(name, drawn(name));
            QVERIFY2(pictures[name] != dot, qPrintable(name));
        }
        // All 91 pairs are compared, and only mdi.movie and mdi.movie-open-play may be equal.
        for (int i = 0; i < names.size(); ++i) {
            for (int j = i + 1; j < names.size(); ++j) {
                const bool both_film =
                    names[i].startsWith("mdi.movie") && names[j].startsWith("mdi.movie");
                QCOMPARE(pictures[names[i]] == pictures[names[j]], both_film);
            }
        }
    }

    void aliases_give_the_same_picture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alias");
        // Each alias, whatever its prefix, must render exactly like its mdi name.
        QTest::newRow("film") << "mdi.movie"
                              << "mdi.movie-open-play";
        QTest::newRow("film fa5s") << "mdi.movie"
                                   << "fa5s.play-circle";
        QTest::newRow("folder") << "mdi.folder-open"
                                << "fa.folder";
        QTest::newRow("magnifier") << "mdi.folder-search"
                                   << "fa.search";
        QTest::newRow("cross") << "mdi.close"
                               << "fa.times";
        QTest::newRow("bin") << "mdi.delete"
                             << "fa.trash-o";
        QTest::newRow("picture") << "mdi.image"
                                 << "fa.picture-o";
        QTest::newRow("carousel") << "mdi.view-carousel"
                                  << "fa5s.images";
    }
    void aliases_give_the_same_picture()
    {
        QFETCH(QString, name);
        QFETCH(QString, alias);
        QCOMPARE(drawn(alias, "#FFFFFF"), drawn(name, "#FFFFFF"));
    }

    // "fa.search" is the folder with a magnifier added, never a bare magnifier.
    void search_adds_a_magnifier_to_the_folder()
    {
        const QImage folder = drawn(QStringLiteral("fa.folder"));
        const QImage search = drawn(QStringLiteral("fa.search"));
        QVERIFY(folder != search);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                // Every fully opaque folder pixel stays opaque in the search picture, so the
                // magnifier is only added on top.
                if (qAlpha(folder.pixel(x, y)) == 255)
                    QCOMPARE(qAlpha(search.pixel(x, y)), 255);
            }
        }
    }

    void each_request_draws_a_new_icon()
    {
        const QIcon first = icon(QStringLiteral("mdi.home"), QStringLiteral("#463a86"));
        const QIcon second = icon(QStringLiteral("mdi.home"), QStringLiteral("#463a86"));
        // Distinct cache keys show a new QIcon per call, while the pixels and the device pixel
        // ratio of 1 stay the same.
        QVERIFY(first.cacheKey() != second.cacheKey());
        QCOMPARE(picture(first), picture(second));
        QCOMPARE(picture(first).devicePixelRatio(), 1.0);
    }

    void a_provider_icon_is_used_unchanged()
    {
        QPixmap red(16, 16);
        red.fill(Qt::red);
        const QIcon provided(red);
        QStringList requests;
        // The lambda captures by reference and records each request as name|colour, with an empty
        // colour when none was given.
        vaskel::set_icon_provider([&](const QString &name, const QString &color) {
            requests << name + "|" + color;
            return provided;
        });
        const QIcon given = icon(QStringLiteral("mdi.plus"), QStringLiteral("#FFFFFF"));
        // The provider's icon comes back as is, with the same cache key, not redrawn.
        QCOMPARE(given.cacheKey(), provided.cacheKey());
        // Unknown names are passed to the provider too.
        icon(QStringLiteral("mdi.rocket"));
        QCOMPARE(requests, QStringList({"mdi.plus|#FFFFFF", "mdi.rocket|"}));
    }

    void a_failing_provider_gives_the_drawing_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("null icon") << 0;
        QTest::newRow("standard exception") << 1;
        QTest::newRow("any thrown value") << 2;
    }
    void a_failing_provider_gives_the_drawing()
    {
        QFETCH(int, failure);
        // Taken before the provider is installed, so it is the plain drawn picture.
        const QImage expected = drawn(QStringLiteral("mdi.movie"), QStringLiteral("#FFFFFF"));
        int asked = 0;
        // Row 0 returns a null icon, row 1 throws a standard exception and row 2 throws an int;
        // each must fall back to the drawing.
        vaskel::set_icon_provider([&](const QString &, const QString &) -> QIcon {
            ++asked;
            if (failure == 1)
                throw std::runtime_error("glyph not found");
            if (failure == 2)
                throw 42;
            return QIcon();
        });
        QCOMPARE(drawn(QStringLiteral("mdi.movie"), QStringLiteral("#FFFFFF")), expected);
        // A failure is for that request only: the provider is asked again next time.
        QCOMPARE(drawn(QStringLiteral("mdi.movie"), QStringLiteral("#FFFFFF")), expected);
        QCOMPARE(asked, 2);
    }

    // The glyphs of the installed Material Design Icons font, drawn in the asked
    // colour at the asked size: "home" is a house whose door is left open.
    void installed_font_draws_its_glyphs_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<int>("side");
        QTest::newRow("lilac at 24") << "#463a86" << 24;
        QTest::newRow("white at 20") << "#FFFFFF" << 20;
        QTest::newRow("lilac at 48") << "#463a86" << 48;
    }
    void installed_font_draws_its_glyphs()
    {
        QFETCH(QString, color);
        QFETCH(int, side);
        // Uses the font and name table files at their installed locations.
        vaskel::MaterialIconFont font(vaskel::MaterialIconFont::installed_font_file(),
                                      vaskel::MaterialIconFont::installed_table_file());
        // Fails rather than skips when the package is absent.
        QVERIFY2(font.files_present(), "fonts-materialdesignicons-webfont is not installed");
        // 0xF2DC is the code point the installed name table gives home.
        QCOMPARE(font.code_point("home"), 0xF2DCu);
        const QIcon home = font.icon(QStringLiteral("mdi.home"), color);
        QVERIFY(!home.isNull());

        const QImage image =
            home.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(side, side));
        // On the glyph's 24-unit grid: roof and walls painted, the door and the
        // outside clear.
        const auto at = [&](double x, double y) {
            // Maps glyph units to pixels and truncates: at side 20, (17, 17) becomes pixel (14,
            // 14); at side 48, (12, 7) becomes (24, 14).
            return image.pixelColor(int(x * side / 24), int(y * side / 24));
        };
        for (const QPointF painted : {QPointF(12, 7), QPointF(7, 17), QPointF(17, 17)}) {
            QCOMPARE(at(painted.x(), painted.y()).alpha(), 255);
            // name() gives #rrggbb, so this compares RGB only, with alpha checked on the line
            // before.
            QCOMPARE(at(painted.x(), painted.y()).name(), QColor(color).name());
        }
        for (const QPointF clear : {QPointF(12, 18), QPointF(2, 18), QPointF(22, 5)})
            QCOMPARE(at(clear.x(), clear.y()).alpha(), 0);
    }

    // Names this version of the font lacks, other prefixes and missing package files
    // give no icon from the font, so the drawn one is used.
    void the_drawn_set_stands_in_for_the_font()
    {
        const QImage drawn_search = drawn(QStringLiteral("mdi.folder-search"), "#463a86");
        const QImage drawn_home = drawn(QStringLiteral("mdi.home"), "#463a86");
        auto font = std::make_shared<vaskel::MaterialIconFont>(
            vaskel::MaterialIconFont::installed_font_file(),
            vaskel::MaterialIconFont::installed_table_file());
        // A name missing from the table gives code point 0 and then a null icon.
        QCOMPARE(font->code_point("folder-search"), 0u);
        QVERIFY(font->icon(QStringLiteral("mdi.folder-search"), "#463a86").isNull());
        // A non-mdi prefix gives no icon from the font, and neither does unparsable colour text on
        // the next line.
        QVERIFY(font->icon(QStringLiteral("fa.home"), "#463a86").isNull());
        QVERIFY(font->icon(QStringLiteral("mdi.home"), "no es un color").isNull());

        // With the font installed as provider, folder-search still comes from the drawn set, while
        // home now differs from it.
        vaskel::set_icon_provider(vaskel::installed_material_icon_provider());
        QCOMPARE(drawn(QStringLiteral("mdi.folder-search"), "#463a86"), drawn_search);
        QVERIFY(drawn(QStringLiteral("mdi.home"), "#463a86") != drawn_home);

        // Paths that do not exist: files_present is false and the request gives a null icon.
        vaskel::MaterialIconFont missing("/no/such/font.ttf", "/no/such/table.svg");
        QVERIFY(!missing.files_present());
        QVERIFY(missing.icon(QStringLiteral("mdi.home"), "#463a86").isNull());
    }
};

QTEST_MAIN(TestIcons)
#include "test_icons.moc"
