// The main window: geometry, pages, navigation, the hidden banner, the window icon
// rule and the Spanish standard buttons.
#include "gui_views/carousel_view.h"
#include "gui_views/converter_view.h"
#include "gui_views/drag_drop_list.h"
#include "gui_views/main_window.h"
#include "gui_views/translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vaskel;

namespace {

QPushButton *button_with_text(QWidget *root, const QString &text)
{
    for (auto *b : root->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void opens_on_the_home_page_at_its_size()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("VaskelConverter v2.0.1"));
        QCOMPARE(window.size(), QSize(900, 700));
        QCOMPARE(window.stack->count(), 3);
        QCOMPARE(window.stack->currentIndex(), 0);
        QCOMPARE(window.stack->widget(1), static_cast<QWidget *>(window.converter_view));
        QCOMPARE(window.stack->widget(2), static_cast<QWidget *>(window.carousel_view));

        QCOMPARE(window.btn_home->text(), QString(" Inicio"));
        QVERIFY(!window.btn_home->icon().isNull());
        const QPoint home_at = window.btn_home->mapTo(&window, QPoint(0, 0));
        QVERIFY(home_at.x() < 60 && home_at.y() < 60);

        QVERIFY(window.update_msg_label->isHidden());
        QVERIFY(window.update_msg_label->text().isEmpty());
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
        window.converter_view->file_list->addItem("left over");
        QTest::mouseClick(window.btn_home, Qt::LeftButton);
        QCOMPARE(window.stack->currentIndex(), 0);
        QCOMPARE(window.converter_view->file_list->count(), 1);
        QTest::mouseClick(to_convert, Qt::LeftButton);
        QCOMPARE(window.stack->currentIndex(), 1);
        QCOMPARE(window.converter_view->file_list->count(), 0);

        QTest::mouseClick(window.btn_home, Qt::LeftButton);
        QTest::mouseClick(to_carousel, Qt::LeftButton);
        QCOMPARE(window.stack->currentIndex(), 2);
        window.carousel_view->img_list->addItem("left over");
        QTest::mouseClick(window.btn_home, Qt::LeftButton);
        QTest::mouseClick(window.btn_home, Qt::LeftButton);
        QCOMPARE(window.stack->currentIndex(), 0);
        QTest::mouseClick(to_carousel, Qt::LeftButton);
        QCOMPARE(window.carousel_view->img_list->count(), 0);
    }

    // Outside the packaged form the icon comes from the working directory, if there.
    void window_icon_follows_the_working_directory()
    {
        const QString before = QDir::currentPath();
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        {
            MainWindow window;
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

    void standard_buttons_speak_spanish()
    {
        install_spanish_translation(*QCoreApplication::instance());
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text().remove('&'), QString("Sí"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text().remove('&'), QString("No"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
