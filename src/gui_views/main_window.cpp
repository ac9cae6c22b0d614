/*
 * Builds the main window: a navigation bar with a home button above a stacked widget whose pages
 * are the home menu (index 0), the converter page (1) and the carousel page (2). The menu's
 * buttons reset a page before showing it, and open_files reaches the converter page by the same
 * path. The constructor starts a background update check, which reports back over a queued
 * connection and reveals the hidden banner on the home page. Closing the window consults both
 * pages' job state and abandons their jobs once closing is allowed.
 */
#include "gui_views/main_window.h"

#include "app_core/app_info.h"
#include "app_core/ffmpeg_processor/media_processor.h"
#include "app_core/update_checker/update_checker.h"
#include "gui_views/carousel_view.h"
#include "gui_views/close_confirmation.h"
#include "gui_views/converter_view.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/icon_helper.h"
#include "gui_views/settings_dialog.h"
#include "gui_views/theme.h"
#include "gui_views/window_icon.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vaskel {

namespace {

// The shared look of the three home-menu buttons: an icon drawn for a dark background at 24x24,
// and the same 320x60 minimum size for each.
QPushButton *large_nav_button(const QString &text, const QString &icon_name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setIcon(icon(icon_name, theme::kIconOnDark));
    button->setIconSize(QSize(24, 24));
    button->setMinimumSize(320, 60);
    button->setStyleSheet(theme::large_nav_button_style());
    return button;
}

}  // namespace

MainWindow::MainWindow()
{
    setWindowTitle(kWindowTitle);
    const QIcon own_icon = window_icon();
    // A null icon is skipped, so the window keeps the default icon instead of an empty one.
    if (!own_icon.isNull())
        setWindowIcon(own_icon);
    // 900 x 700, or less on a screen that has not that much room.
    QSize size(900, 700);
    // boundedTo takes the smaller value in each dimension. For example, an available area of 1280
    // x 680 gives 900 x 680. Without a screen the full 900 x 700 is kept.
    if (const QScreen *screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    init_ui();
    // Started only after init_ui, because show_update_message writes to update_msg_label, which
    // init_ui creates.
    check_for_updates();
}

// The update checker is a child of the window: deleting it ends a running check
// promptly and waits for its thread.
MainWindow::~MainWindow() = default;

void MainWindow::init_ui()
{
    auto *central = new QWidget(this);
    auto *main_layout = new QVBoxLayout(central);

    auto *nav_bar = new QHBoxLayout();
    nav_bar->setContentsMargins(20, 10, 20, 0);
    btn_home = new QPushButton(QStringLiteral(" Inicio"), central);
    btn_home->setIcon(icon(QStringLiteral("mdi.home"), theme::kIconOnLight));
    btn_home->setIconSize(QSize(20, 20));
    btn_home->setStyleSheet(theme::home_button_style());
    // Going home only switches the index; neither job page is reset, so a running job keeps its
    // state and its log.
    connect(btn_home, &QPushButton::clicked, this, [this] { stack->setCurrentIndex(0); });
    nav_bar->addWidget(btn_home);
    nav_bar->addStretch();

    stack = new QStackedWidget(central);

    // Created without a parent; the stack takes ownership when the widget is added below.
    auto *home = new QWidget();
    auto *home_layout = new QVBoxLayout(home);
    home_layout->setSpacing(15);
    home_layout->setAlignment(Qt::AlignCenter);
    home_layout->addStretch();

    // The title shows kCurrentVersion, the same value the update checker is given to compare
    // against.
    auto *title = new QLabel(QStringLiteral("VaskelConverter_v%1").arg(kCurrentVersion), home);
    title->setObjectName(QStringLiteral("home_title"));
    title->setStyleSheet(theme::home_title_style());
    title->setAlignment(Qt::AlignCenter);
    home_layout->addWidget(title);

    auto *subtitle = new QLabel(
        QStringLiteral("Conversión multimedia profesional a Transport Stream (.TS)"), home);
    subtitle->setObjectName(QStringLiteral("home_subtitle"));
    subtitle->setStyleSheet(theme::home_subtitle_style());
    subtitle->setAlignment(Qt::AlignCenter);
    home_layout->addWidget(subtitle);

    // Hidden until show_update_message fills it. setOpenExternalLinks lets the download link in
    // its rich text open in the system browser.
    update_msg_label = new QLabel(QString(), home);
    update_msg_label->setStyleSheet(theme::update_banner_style());
    update_msg_label->setAlignment(Qt::AlignCenter);
    update_msg_label->setOpenExternalLinks(true);
    update_msg_label->hide();
    home_layout->addWidget(update_msg_label);

    auto *convert_button = large_nav_button(QStringLiteral(" Transformar Video a .TS"),
                                            QStringLiteral("mdi.movie-open-play"), home);
    convert_button->setObjectName(QStringLiteral("btn_go_convert"));
    connect(convert_button, &QPushButton::clicked, this, &MainWindow::go_to_convert);
    home_layout->addWidget(convert_button);

    auto *carousel_button = large_nav_button(QStringLiteral(" Crear Carrusel .TS"),
                                             QStringLiteral("mdi.view-carousel"), home);
    carousel_button->setObjectName(QStringLiteral("btn_go_carousel"));
    connect(carousel_button, &QPushButton::clicked, this, &MainWindow::go_to_carousel);
    home_layout->addWidget(carousel_button);

    auto *settings_button =
        large_nav_button(QStringLiteral(" Ajustes"), QStringLiteral("mdi.settings"), home);
    settings_button->setObjectName(QStringLiteral("btn_settings"));
    connect(settings_button, &QPushButton::clicked, this, &MainWindow::open_settings);
    home_layout->addWidget(settings_button);
    home_layout->addStretch();

    // The stack parents both pages. The order of the addWidget calls fixes the indices 1 and 2
    // that go_to_convert and go_to_carousel use.
    converter_view = new ConverterView();
    carousel_view = new CarouselView();

    stack->addWidget(home);
    stack->addWidget(converter_view);
    stack->addWidget(carousel_view);
    stack->setCurrentIndex(0);

    main_layout->addLayout(nav_bar);
    main_layout->addWidget(stack, 1);
    setCentralWidget(central);

    // Set on the window, so the whole central widget tree gets the global style beneath the
    // per-widget style sheets set above.
    setStyleSheet(theme::global_style_sheet());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The confirmation is asked only while some job runs, so an idle window closes without a
    // question. Ignoring the event keeps the window and both jobs as they were.
    const bool running = converter_view->job_running() || carousel_view->job_running();
    if (running && !close_confirmation()(this)) {
        event->ignore();
        return;
    }
    // Called on both pages, whichever has a job. The abandoned job's end still arrives later and
    // removes its files.
    converter_view->abandon_job();
    carousel_view->abandon_job();
    event->accept();
}

void MainWindow::go_to_convert()
{
    // Resetting before switching gives each visit a fresh page; open_files also comes through here
    // before it adds its files.
    converter_view->reset_ui();
    stack->setCurrentIndex(1);
}

void MainWindow::go_to_carousel()
{
    carousel_view->reset_ui();
    stack->setCurrentIndex(2);
}

void MainWindow::open_settings()
{
    // WA_DeleteOnClose frees the dialog when it closes. open() shows it window-modal and returns
    // at once, so this slot does not block.
    auto *dialog = new SettingsDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainWindow::open_files(const QStringList &paths)
{
    // Uses the same extension list as the converter's drop list. Only existing regular files pass,
    // made absolute. For example, a folder or a missing path is dropped, and a relative path to an
    // allowed file is kept as its absolute form.
    const QStringList &allowed = converter_view->file_list->allowed_extensions();
    QStringList accepted;
    for (const QString &path : paths) {
        const QFileInfo file(path);
        if (file.isFile() && allowed.contains(extension_of(path)))
            accepted << file.absoluteFilePath();
    }
    // When nothing is accepted the current page stays as it is, even if it is the home page.
    if (accepted.isEmpty())
        return;
    go_to_convert();
    converter_view->add_files_list(accepted);
}

void MainWindow::check_for_updates()
{
    update_checker = new UpdateCheckerThread(kCurrentVersion, kUpdateUrl, this);
    // The signal comes from the checker's thread. The queued connection runs show_update_message
    // on the window's thread, where touching the label is allowed.
    connect(update_checker, &UpdateCheckerThread::update_available, this,
            &MainWindow::show_update_message, Qt::QueuedConnection);
    update_checker->start();
}

void MainWindow::show_update_message(const QString &version, const QString &url)
{
    // Both values come from the update checker, so they are HTML-escaped before going into the
    // rich-text label. Because toHtmlEscaped also escapes double quotes, the url cannot close the
    // href attribute.
    update_msg_label->setText(
        QStringLiteral("¡Hay una nueva versión disponible (%1)! "
                       "<a href=\"%2\" style=\"color: #d9534f; text-decoration: underline;\">"
                       "Haz clic aquí para descargarla</a>")
            .arg(version.toHtmlEscaped(), url.toHtmlEscaped()));
    update_msg_label->show();
}

}  // namespace vaskel
