/*
 * Starts the GUI. The high-DPI settings and the Windows app identity come before QApplication is
 * constructed, because Qt reads these attributes when the application object is created. Then the
 * style, the Spanish translation and the icon provider are set, and the main window opens the
 * files named on the command line.
 */
#include "app_core/app_info.h"
#include "gui_views/icon_font.h"
#include "gui_views/icon_helper.h"
#include "gui_views/main_window.h"
#include "gui_views/platform_identity.h"
#include "gui_views/translations.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    vaskel::set_windows_app_identity();

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    vaskel::install_spanish_translation(app);
    vaskel::set_icon_provider(vaskel::installed_material_icon_provider());

    // Wayland compositors find the menu entry, and so the icon, by this name.
    QGuiApplication::setDesktopFileName(vaskel::kAppId);

    vaskel::MainWindow window;
    // mid(1) drops the program's own name. With no arguments the window gets an empty list.
    window.open_files(QCoreApplication::arguments().mid(1));
    window.showNormal();
    return app.exec();
}
