/*
 * Checks the application theme by rendering real widgets and reading their pixels. One window
 * holds one widget per styled role; it wears the global style sheet and is shown once in
 * initTestCase. Every test then grabs regions of it and compares the most common colour, or the
 * presence of exact colours, against the theme's values. Tests that change state, such as pressing
 * a button or moving focus, restore it or run last so earlier grabs are unaffected.
 */
#include "gui_views/theme.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyleFactory>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace theme = vaskel::theme;

namespace {

QColor hex(const char *text)
{
    // Parses "#RRGGBB" text through QColor's named colour parsing.
    return QColor(QString::fromLatin1(text));
}

// What the widget looks like inside its window, which wears the global sheet.
QImage look_of(const QWidget *widget, const QRect &area = QRect())
{
    // A null area means the whole widget; the area is mapped into window coordinates because the
    // grab is taken from the window.
    const QRect local = area.isNull() ? widget->rect() : area;
    const QRect in_window(widget->mapTo(widget->window(), local.topLeft()), local.size());
    // RGB32 drops alpha, so pixels compare as plain opaque colours.
    return widget->window()->grab(in_window).toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts every pixel value and returns the most frequent one; an empty image gives black, and a
// tie goes to whichever value the hash yields first.
QColor dominant(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    int best_count = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best_count) {
            best = it.key();
            best_count = it.value();
        }
    }
    return QColor(best);
}

// Exact colour match anywhere in the image; antialiased shades do not count.
bool contains(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}

// Away from rounded corners, where the window's white shows through.
QRect inner(const QWidget *widget)
{
    // Trims 12 pixels from the left and right only; the full height is kept.
    return widget->rect().adjusted(12, 0, -12, 0);
}

// The parent must already have a layout; an empty style leaves only the global sheet in effect.
QPushButton *button(const QString &text, const QString &style, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setStyleSheet(style);
    parent->layout()->addWidget(b);
    return b;
}

}  // namespace

class TestTheme : public QObject {
    Q_OBJECT

    QWidget window;
    // Owned by window once parented; set up in initTestCase and read by every test.
    QPushButton *start = nullptr;
    QPushButton *cancel_idle = nullptr;
    QPushButton *cancel_active = nullptr;
    QPushButton *secondary = nullptr;
    QLabel *caption = nullptr;
    QLabel *hint = nullptr;
    QListWidget *list = nullptr;
    QTextEdit *log = nullptr;
    QLineEdit *field = nullptr;

private slots:
    void initTestCase()
    {
        // A fixed base style keeps style sheet rendering the same on every platform.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        new QVBoxLayout(&window);
        start = button(QStringLiteral(" Convertir a .TS"), QString(), &window);
        start->setEnabled(false);
        cancel_idle = button(QStringLiteral(" Cancelar"), theme::cancel_button_style(), &window);
        // Same style as cancel_active, differing only in being disabled.
        cancel_idle->setEnabled(false);
        cancel_active = button(QStringLiteral(" Cancelar"), theme::cancel_button_style(), &window);
        secondary =
            button(QStringLiteral(" Subir"), theme::secondary_button_style("6px 14px"), &window);
        caption = new QLabel(QStringLiteral("Registro:"), &window);
        hint = new QLabel(QStringLiteral("Formatos: PNG, JPG"), &window);
        hint->setStyleSheet(theme::hint_label_style());
        list = new QListWidget(&window);
        list->addItems({QStringLiteral("uno.mp4"), QStringLiteral("dos.png")});
        // Row 1 starts selected for selected_list_item_is_lilac_with_white_text.
        list->setCurrentRow(1);
        log = new QTextEdit(&window);
        log->setReadOnly(true);
        log->setPlainText(QStringLiteral("Iniciando conversión..."));
        log->setStyleSheet(theme::log_pane_style());
        field = new QLineEdit(QStringLiteral("/tmp/Video01.ts"), &window);
        for (QWidget *w : std::initializer_list<QWidget *>{caption, hint, list, log, field})
            window.layout()->addWidget(w);
        // Set after all children exist; window is the only widget whose sheet is the global one,
        // except the holder in secondary_padding_sets_the_button_size.
        window.setStyleSheet(theme::global_style_sheet());
        window.resize(400, 700);
        window.show();
        // Grabs before exposure could show unpainted content.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void plain_widgets_are_white_with_the_ui_font()
    {
        // The layout's margin, where only the window itself shows.
        QCOMPARE(dominant(look_of(&window, QRect(0, 0, 6, window.height()))), hex("#FFFFFF"));
        QCOMPARE(window.font().pixelSize(), 14);
        QCOMPARE(log->font().pixelSize(), 13);
        const QImage log_look = look_of(log->viewport());
        QCOMPARE(dominant(log_look), hex("#F8F6FA"));
        QVERIFY(contains(log_look, hex("#333333")));
    }

    void disabled_start_and_cancel_buttons_differ()
    {
        const QImage idle_start = look_of(start, inner(start));
        QCOMPARE(dominant(idle_start), hex("#d7d3e6"));
        QVERIFY(contains(idle_start, hex("#FFFFFF")));

        const QImage idle_cancel = look_of(cancel_idle, inner(cancel_idle));
        QCOMPARE(dominant(idle_cancel), hex("#f2dede"));
        QVERIFY(contains(idle_cancel, hex("#b94a48")));
        // The disabled cancel must not borrow the disabled start's fill.
        QVERIFY(!contains(idle_cancel, hex("#d7d3e6")));

        const QImage active_cancel = look_of(cancel_active, inner(cancel_active));
        QCOMPARE(dominant(active_cancel), hex("#d9534f"));
        QVERIFY(contains(active_cancel, hex("#FFFFFF")));
    }

    // The global pressed colour never reaches a secondary button.
    void pressed_secondary_button_keeps_its_colours()
    {
        // Marks the button as pressed for painting without emitting clicked; it is released right
        // after the grab so later grabs see it up.
        secondary->setDown(true);
        const QImage pressed = look_of(secondary, inner(secondary));
        secondary->setDown(false);
        QCOMPARE(dominant(pressed), hex("#F0EDF5"));
        QVERIFY(contains(pressed, hex("#463a86")));
        QVERIFY(contains(pressed, hex("#c4bed8")));
        // The global pressed colour must not appear.
        QVERIFY(!contains(pressed, hex("#332a63")));
        QVERIFY(secondary->font().bold());
    }

    void secondary_padding_sets_the_button_size()
    {
        QWidget holder;
        new QVBoxLayout(&holder);
        auto *narrow = button(" Subir", theme::secondary_button_style("6px 14px"), &holder);
        auto *wide = button(" Subir", theme::secondary_button_style("8px 16px"), &holder);
        auto *tall = button(" Subir", theme::secondary_button_style("8px 12px"), &holder);
        // The holder is never shown; ensurePolished applies the sheets so sizeHint reflects the
        // padding.
        holder.setStyleSheet(theme::global_style_sheet());
        holder.ensurePolished();
        for (QPushButton *b : {narrow, wide, tall})
            b->ensurePolished();
        // 8px 16px against 6px 14px adds 2 on each side both ways, so width and height each grow
        // by 4.
        QCOMPARE(wide->sizeHint() - narrow->sizeHint(), QSize(4, 4));
        // 8px 16px against 8px 12px adds 4 on each side horizontally, so width grows by 8 and
        // height is unchanged.
        QCOMPARE(wide->sizeHint() - tall->sizeHint(), QSize(8, 0));
    }

    void captions_are_bold_lilac_and_the_hint_is_not()
    {
        const QImage caption_look = look_of(caption);
        // A caption has no fill of its own, so white dominates.
        QCOMPARE(dominant(caption_look), hex("#FFFFFF"));
        QVERIFY(contains(caption_look, hex("#463a86")));
        QVERIFY(caption->font().bold());

        const QImage hint_look = look_of(hint);
        QVERIFY(contains(hint_look, hex("#9e93c1")));
        QVERIFY(!contains(hint_look, hex("#463a86")));
        QVERIFY(!hint->font().bold());
        QCOMPARE(hint->font().pixelSize(), 13);
    }

    void selected_list_item_is_lilac_with_white_text()
    {
        QCOMPARE(dominant(look_of(list->viewport())), hex("#F8F6FA"));
        const QRect row = list->visualItemRect(list->item(1));
        // Trimmed 6 pixels at each end of the selected row.
        const QImage selected = look_of(list->viewport(), row.adjusted(6, 0, -6, 0));
        QCOMPARE(dominant(selected), hex("#9e93c1"));
        QVERIFY(contains(selected, hex("#FFFFFF")));
    }

    // A focused path field shows the focus border; the log pane keeps its own.
    void focus_border_shows_on_fields_but_not_on_the_log()
    {
        // Focus only moves inside an active window.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto left_border = [](QWidget *w) {
            // A 2×1 strip at the left edge at half height; only its first pixel, column 0, is
            // read.
            return look_of(w, QRect(0, w->height() / 2, 2, 1)).pixelColor(0, 0);
        };
        field->setFocus();
        // QTRY_VERIFY waits for the focus change to be processed.
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(left_border(field), hex("#9e93c1"));
        log->setFocus();
        QTRY_VERIFY(log->hasFocus());
        // The field returns to its plain border once it loses focus.
        QCOMPARE(left_border(field), hex("#c4bed8"));
        // The focused log shows the plain border, not the focus colour.
        QCOMPARE(left_border(log), hex("#c4bed8"));
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
