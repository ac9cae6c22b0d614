// The window as the desktop starts it: the window icon of an installed build comes
// from the icon theme, and files handed over by "Abrir con" open the converter page.
#include "app_core/app_info.h"
#include "gui_views/converter_view.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/main_window.h"
#include "gui_views/window_icon.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vaskel;

class TestDesktopStart : public QObject {
    Q_OBJECT

private:
    // Stays empty, so a search path pointing here finds no icon while the theme name stays
    // hicolor.
    QTemporaryDir themes_;  // an icon theme search path holding hicolor with our icon
    QTemporaryDir no_themes_;

private slots:
    // Builds the theme once for all rows: an index.theme with one fixed 48-pixel directory and a
    // solid blue PNG named after kAppId. Each row then only chooses which search path is active.
    void initTestCase()
    {
        QVERIFY(themes_.isValid() && no_themes_.isValid());
        QDir root(themes_.path());
        QVERIFY(root.mkpath(QStringLiteral("hicolor/48x48/apps")));
        QFile index(root.filePath(QStringLiteral("hicolor/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        // The Directories key and its matching section are what make 48x48/apps part of the theme;
        // without them the PNG would not be looked up.
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Fixed\n");
        index.close();
        QImage blue(48, 48, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(root.filePath(QStringLiteral("hicolor/48x48/apps/%1.png").arg(kAppId))));
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }

    // Installed builds try the theme before icon.png; other builds read only icon.png, so the
    // theme's icon is ignored in the last two rows.
    void window_icon_rule_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("theme_has_icon");
        QTest::addColumn<bool>("icon_png");
        QTest::addColumn<QString>("expected");  // "theme", "file" or "none"

        QTest::newRow("installed: the theme's icon first") << true << true << true << "theme";
        QTest::newRow("installed, theme without it: icon.png") << true << false << true << "file";
        QTest::newRow("installed, neither") << true << false << false << "none";
        QTest::newRow("not installed: only icon.png counts") << false << true << true << "file";
        QTest::newRow("not installed, no icon.png") << false << true << false << "none";
    }

    void window_icon_rule()
    {
        QFETCH(bool, installed);
        QFETCH(bool, theme_has_icon);
        QFETCH(bool, icon_png);
        QFETCH(QString, expected);

        // A row hides the theme's icon by switching the search path, not the theme name.
        QIcon::setThemeSearchPaths({theme_has_icon ? themes_.path() : no_themes_.path()});
        QTemporaryDir resources;
        // A fresh folder per row. The solid red icon.png is written only when the row asks for it,
        // so blue or red tells which source won.
        if (icon_png) {
            QImage red(32, 32, QImage::Format_ARGB32);
            red.fill(Qt::red);
            QVERIFY(red.save(QDir(resources.path()).filePath(QStringLiteral("icon.png"))));
        }

        const QIcon icon = window_icon_from(resources.path(), installed);
        if (expected == QLatin1String("none")) {
            QVERIFY(icon.isNull());
            return;
        }
        QVERIFY(!icon.isNull());
        // Both sources are single-colour fills, so the centre pixel of the 16-pixel rendering
        // carries the colour of whichever image was scaled down.
        const QColor colour = icon.pixmap(16, 16).toImage().pixelColor(8, 8);
        QCOMPARE(colour, expected == QLatin1String("theme") ? QColor(Qt::blue) : QColor(Qt::red));
    }

    void files_handed_over_open_the_converter_page()
    {
        QTemporaryDir dir;
        const QDir d(dir.path());
        // Of the six names, only photo.PNG and clip.mp4 are acceptable: notes.txt and clip.wmv
        // have extensions the page does not take, missing.mp4 does not exist and folder.mp4 is a
        // directory.
        testsupport::make_clip(d.filePath("clip.mp4"), 0.5);
        testsupport::make_image(d.filePath("photo.PNG"), 64, 48);
        // A copy of a real clip, so only its extension keeps it out.
        QVERIFY(QFile::copy(d.filePath("clip.mp4"), d.filePath("clip.wmv")));  // not on this page
        QFile notes(d.filePath("notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        QVERIFY(d.mkdir("folder.mp4"));

        // The two bare names resolve against the current directory. It points at the temporary
        // folder only while open_files runs and is restored before the checks, so the stored paths
        // must already be absolute.
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        MainWindow window;
        window.open_files({"notes.txt", d.filePath("clip.wmv"), d.filePath("missing.mp4"),
                           d.filePath("folder.mp4"), "photo.PNG", d.filePath("clip.mp4")});
        QDir::setCurrent(before);

        // Index 1 is the converter page and 0 the home page, as the last test also relies on.
        QCOMPARE(window.stack->currentIndex(), 1);
        QStringList entries;
        // Each entry's full path sits in its Qt::UserRole data.
        for (int row = 0; row < window.converter_view->file_list->count(); ++row)
            entries << window.converter_view->file_list->item(row)->data(Qt::UserRole).toString();
        // In the order given, relative names made absolute.
        QCOMPARE(entries, QStringList({d.filePath("photo.PNG"), d.filePath("clip.mp4")}));
    }

    void nothing_acceptable_keeps_the_home_page()
    {
        // A nonexistent path and an empty string: nothing passes, so the window must neither
        // switch page nor add entries.
        MainWindow window;
        window.open_files({QStringLiteral("/nonexistent/clip.mp4"), QString()});
        QCOMPARE(window.stack->currentIndex(), 0);
        QCOMPARE(window.converter_view->file_list->count(), 0);
    }
};

QTEST_MAIN(TestDesktopStart)
#include "test_desktop_start.moc"
