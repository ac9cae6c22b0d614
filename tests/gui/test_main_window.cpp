// The main window: geometry, pages, navigation, the settings dialog, the hidden
// banner, the window icon rule and the Spanish standard buttons.
#include "app_core/settings/settings_store.h"
#include "gui/job_page_support.h"
#include "gui_views/carousel_view.h"
#include "gui_views/close_confirmation.h"
#include "gui_views/converter_view.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/main_window.h"
#include "gui_views/progress_ring.h"
#include "gui_views/settings_dialog.h"
#include "gui_views/translations.h"
#include "support/broadcast_support.h"
#include "support/test_media.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vaskel;

namespace {

// Returns the first push button anywhere under root whose text matches exactly, leading spaces
// included, or nullptr if there is none.
QPushButton *button_with_text(QWidget *root, const QString &text)
{
    for (auto *b : root->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// The page's own controls that do not get the room they need: outside the page,
// smaller than their minimum size, or overlapping another control.
QStringList clipped_controls(QWidget *page)
{
    QStringList clipped;
    QList<QWidget *> shown;
    // Only direct children are checked, so a widget nested inside a child is judged only through
    // that child.
    for (QWidget *w : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(page))
            continue;
        // The class name plus the text property make the report readable. A widget with no text
        // property shows an empty quote.
        const QString name = QString::fromLatin1(w->metaObject()->className()) + " '"
                             + w->property("text").toString() + "'";
        const QRect r = w->geometry();
        // An explicit minimum (a fixed size included) replaces the widget's own hint.
        QSize min = w->minimumSizeHint();
        if (w->minimumWidth() > 0)
            min.setWidth(w->minimumWidth());
        if (w->minimumHeight() > 0)
            min.setHeight(w->minimumHeight());
        // A control outside the page is reported only as outside; the size check applies only to
        // controls inside the page.
        if (!page->rect().contains(r))
            clipped << name + " outside the page";
        else if (r.width() < min.width() || r.height() < min.height())
            clipped << QString("%1 %2x%3 below %4x%5")
                           .arg(name)
                           .arg(r.width())
                           .arg(r.height())
                           .arg(min.width())
                           .arg(min.height());
        // Each visible control is compared with the ones seen before it, so an overlapping pair is
        // reported once, under the later control.
        for (QWidget *other : shown)
            if (other->geometry().intersects(r))
                clipped << name + " overlaps " + other->metaObject()->className();
        shown << w;
    }
    return clipped;
}

// List rows shown whole in the list's viewport; the list is filled up as needed.
int whole_rows(QListWidget *list)
{
    int rows = 0;
    // Counts only rows whose whole rectangle lies inside the viewport, so a half-shown row at the
    // bottom is not counted.
    for (int i = 0; i < list->count(); ++i)
        if (list->viewport()->rect().contains(list->visualItemRect(list->item(i))))
            ++rows;
    return rows;
}

}  // namespace

// Main window tests. Each slot builds its own MainWindow, and some slots change process-wide state
// and then restore it.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void opens_on_the_home_page_at_its_size()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("VaskelConverter v2.0.1"));
        // 900 x 700, unless the screen has less room (offscreen's has 800 x 600).
        QCOMPARE(window.size(),
                 QSize(900, 700).boundedTo(window.screen()->availableGeometry().size()));
        // Three pages: home at index 0, the converter at 1 and the carousel at 2.
        QCOMPARE(window.stack->count(), 3);
        QCOMPARE(window.stack->currentIndex(), 0);
        QCOMPARE(window.stack->widget(1), static_cast<QWidget *>(window.converter_view));
        QCOMPARE(window.stack->widget(2), static_cast<QWidget *>(window.carousel_view));

        QCOMPARE(window.btn_home->text(), QString(" Inicio"));
        QVERIFY(!window.btn_home->icon().isNull());
        const QPoint home_at = window.btn_home->mapTo(&window, QPoint(0, 0));
        // The Home button must sit in the window's top-left corner, within 60 pixels of both
        // edges.
        QVERIFY(home_at.x() < 60 && home_at.y() < 60);

        QVERIFY(window.update_msg_label->isHidden());
        QVERIFY(window.update_msg_label->text().isEmpty());
        // The banner starts hidden and empty; once it has text, its links open outside the
        // program.
        QVERIFY(window.update_msg_label->openExternalLinks());

        QStringList labels;
        for (auto *l : window.stack->widget(0)->findChildren<QLabel *>())
            labels << l->text();
        QVERIFY(labels.contains("VaskelConverter_v2.0.1"));
        QVERIFY(labels.contains("Conversión multimedia profesional a Transport Stream (.TS)"));
        for (const QString text : {" Transformar Video a .TS", " Crear Carrusel .TS"}) {
            auto *b = button_with_text(window.stack->widget(0), text);
            QVERIFY2(b, qPrintable(text));
            QVERIFY(!b->icon().isNull());
            // The large home-page buttons must be at least 320 by 60.
            QVERIFY(b->minimumSize().width() >= 320 && b->minimumSize().height() >= 60);
        }
    }

    // The large buttons reset their page before showing it; Home only switches back.
    void navigation_resets_job_pages()
    {
        MainWindow window;
        QWidget *home = window.stack->widget(0);
        auto *to_convert = button_with_text(home, " Transformar Video a .TS");
        auto *to_carousel = button_with_text(home, " Crear Carrusel .TS");

        QTest::mouseClick(to_convert, Qt::LeftButton);
        QCOMPARE(window.stack->currentIndex(), 1);
        // An item added straight to the list shows whether the page was reset.
        window.converter_view->file_list->addItem("left over");
        QTest::mouseClick(window.btn_home, Qt::LeftButton);
        QCOMPARE(window.stack->currentIndex(), 0);
        // Going Home keeps the left-over item; only the large button clears it.
        QCOMPARE(window.converter_view->file_list->count(), 1);
        QTest::mouseClick(to_convert, Qt::LeftButton);
        QCOMPARE(window.stack->currentIndex(), 1);
        QCOMPARE(window.converter_view->file_list->count(), 0);

        QTest::mouseClick(window.btn_home, Qt::LeftButton);
        QTest::mouseClick(to_carousel, Qt::LeftButton);
        QCOMPARE(window.stack->currentIndex(), 2);
        window.carousel_view->img_list->addItem("left over");
        QTest::mouseClick(window.btn_home, Qt::LeftButton);
        // Home is clicked twice, and repeating it must still leave page 0 showing.
        QTest::mouseClick(window.btn_home, Qt::LeftButton);
        QCOMPARE(window.stack->currentIndex(), 0);
        QTest::mouseClick(to_carousel, Qt::LeftButton);
        QCOMPARE(window.carousel_view->img_list->count(), 0);
    }

    // "Ajustes" opens the dialog over the window with the stored values; closing it
    // leaves the home page where it was.
    void settings_button_opens_the_dialog()
    {
        const testsupport::TemporarySettings settings;
        BroadcastSettings stored;
        // A non-ASCII name checks that the stored value reaches the dialog unchanged.
        stored.service_name = "Canal Ñ";
        save_broadcast_settings(stored);

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *button = button_with_text(window.stack->widget(0), " Ajustes");
        QVERIFY(button);
        QVERIFY(button->minimumSize().width() >= 320 && button->minimumSize().height() >= 60);
        QTest::mouseClick(button, Qt::LeftButton);

        auto *dialog = window.findChild<SettingsDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->edits.value(setting_keys::kServiceName)->text(), QString("Canal Ñ"));
        QTest::mouseClick(dialog->btn_cancel, Qt::LeftButton);
        // After Cancel the dialog is waited for until it is gone from the window's children,
        // instead of being checked at once.
        QTRY_VERIFY(!window.findChild<SettingsDialog *>());
        QCOMPARE(window.stack->currentIndex(), 0);
    }

    // Outside the packaged form the icon comes from the working directory, if there.
    void window_icon_follows_the_working_directory()
    {
        // The working directory is saved here and set back at the end, so later tests see the one
        // they started with.
        const QString before = QDir::currentPath();
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        {
            MainWindow window;
            // The empty folder has no icon.png, so the window has no icon.
            QVERIFY(window.windowIcon().isNull());
        }
        QImage png(32, 32, QImage::Format_ARGB32);
        png.fill(Qt::red);
        QVERIFY(png.save(dir.filePath("icon.png")));
        {
            MainWindow window;
            QVERIFY(!window.windowIcon().isNull());
        }
        QDir::setCurrent(before);
    }

    // At 900 x 700 both pages show at least five list rows while idle, and neither
    // idle nor running is any control squeezed, pushed out or overlapped; a job
    // neither makes the window taller nor needs more room than the screen has.
    void pages_fit_at_900_by_700_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("converter") << 1;
        QTest::newRow("carousel") << 2;
    }
    void pages_fit_at_900_by_700()
    {
        QFETCH(int, page);
        QTemporaryDir dir;
        const QString clip = dir.filePath("largo.mp4");
        // A 30-second clip keeps the conversion running while the layout is checked in its running
        // state.
        testsupport::make_clip(clip, 30.0);
        const QString image = dir.filePath("foto.png");
        testsupport::make_image(image, 64, 48);
        QStringList images;
        // Eight entries are more than the five rows that must be shown whole.
        for (int i = 0; i < 8; ++i)
            images << image;

        MainWindow window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        JobPage *shown;
        QListWidget *list;
        if (page == 1) {
            window.go_to_convert();
            window.converter_view->add_files_list({clip});
            window.converter_view->add_files_list(images);
            shown = window.converter_view;
            list = window.converter_view->file_list;
        } else {
            window.go_to_carousel();
            window.carousel_view->add_image_items(images);
            const QString audio = dir.filePath("fondo.mp3");
            testsupport::make_audio(audio, 1.0);
            window.carousel_view->set_audio_path(audio);
            shown = window.carousel_view;
            list = window.carousel_view->img_list;
        }
        shown->output_edit->setText(dir.filePath("salida.ts"));
        // A short wait lets the layout settle before it is measured.
        QTest::qWait(50);
        QVERIFY2(whole_rows(list) >= 5, qPrintable(QString::number(whole_rows(list))));
        QVERIFY2(clipped_controls(shown).isEmpty(), qPrintable(clipped_controls(shown).join('\n')));

        if (page == 1) {
            window.converter_view->start_conversion();
        } else {
            // Twenty-five increases raise the carousel duration, so its job keeps running while
            // the checks run.
            for (int i = 0; i < 25; ++i)
                window.carousel_view->increase_duration();
            window.carousel_view->start_creation();
        }
        QVERIFY(shown->job_running());
        QTest::qWait(50);
        QVERIFY(shown->progress_ring->isVisible());
        QVERIFY(shown->lbl_job_time->isVisible());
        QVERIFY2(clipped_controls(shown).isEmpty(), qPrintable(clipped_controls(shown).join('\n')));
        QCOMPARE(window.size(), QSize(900, 700));
        const QSize screen = window.screen()->availableGeometry().size();
        // The minimum size hint must fit on the screen, so the window can still be laid out there
        // while a job runs.
        QVERIFY(window.minimumSizeHint().height() <= screen.height());
        QVERIFY(window.minimumSizeHint().width() <= screen.width());

        // The job is stopped and awaited here, so it does not outlive the window.
        shown->abandon_job();
        QTRY_VERIFY_WITH_TIMEOUT(!shown->job_running(), 60000);
        QCOMPARE(window.size(), QSize(900, 700));
    }

    // Closing while a job runs asks first; "No" keeps the window and the job, "Sí"
    // closes and cancels the job, whose files go as for any cancel. Without a job
    // nothing is asked.
    void closing_during_a_job_asks()
    {
        // job_temp becomes TMPDIR, so the test can check that the job's temporary files are gone
        // after the cancel.
        QTemporaryDir dir, job_temp;
        const QByteArray saved_tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", job_temp.path().toLocal8Bit());
        const QString clip = dir.filePath("largo.mp4");
        testsupport::make_clip(clip, 30.0);
        const QString output = dir.filePath("al cerrar.ts");
        int asked = 0;
        bool answer = false;
        // The question is replaced with a function that counts calls and returns `answer`, so no
        // real box appears. The real question is put back at the end.
        close_confirmation() = [&](QWidget *) {
            ++asked;
            return answer;
        };

        {
            MainWindow idle;
            idle.show();
            // With no job running, closing succeeds without asking.
            QVERIFY(idle.close());
            QCOMPARE(asked, 0);
        }

        MainWindow window;
        window.show();
        window.go_to_convert();
        window.converter_view->add_files_list({clip});
        window.converter_view->output_edit->setText(output);
        window.converter_view->start_conversion();
        // Waits until process_running reports a process for the output, so the close below meets a
        // job that is really running.
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::process_running(output), 30000);

        // A "No" answer refuses the close, so close() returns false and the window stays.
        QVERIFY(!window.close());
        QCOMPARE(asked, 1);
        QVERIFY(window.isVisible());
        // The pause shows that the refused close does not stop the job later.
        QTest::qWait(300);
        QVERIFY(window.converter_view->job_running());
        QVERIFY(testsupport::process_running(output));

        answer = true;
        QVERIFY(window.close());
        QCOMPARE(asked, 2);
        QVERIFY(!window.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!window.converter_view->job_running(), 30000);
        QVERIFY(!testsupport::process_running(output));
        // After a cancel, TMPDIR must end up empty: the job's temporary files are removed.
        QTRY_VERIFY(testsupport::dir_entries(job_temp.path()).isEmpty());
        // Puts back the real question and the saved TMPDIR for the tests that follow.
        close_confirmation() = ask_close_during_job;
        qputenv("TMPDIR", saved_tmp);
    }

    // The question itself: Spanish buttons, "No" the default and the answer when the
    // box is closed.
    void close_question_defaults_to_no()
    {
        QWidget parent;
        bool checked = false;
        // The zero-delay timer runs once ask_close_during_job has opened its modal box.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QStringList texts;
            for (QAbstractButton *button : box->buttons())
                texts << button->text();
            // Sorting makes the check independent of the order the buttons come in.
            texts.sort();
            QCOMPARE(texts, QStringList({"No", "Sí"}));
            QCOMPARE(box->defaultButton()->text(), QString("No"));
            QVERIFY(box->text().contains("¿Desea salir?"));
            checked = true;
            // The box is closed without pressing any button, and that must count as No.
            box->close();
        });
        QVERIFY(!ask_close_during_job(&parent));
        QVERIFY(checked);
    }

    void standard_buttons_speak_spanish()
    {
        // Installs the Spanish translation on the running application. The standard button texts
        // then follow it; the mnemonic ampersand is removed before the texts are compared.
        install_spanish_translation(*QCoreApplication::instance());
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text().remove('&'), QString("Sí"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text().remove('&'), QString("No"));
    }
};

// QTEST_MAIN creates the QApplication and runs every private slot, including each data row.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
