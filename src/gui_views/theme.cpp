/*
 * Builds Qt style sheet text for the application's look. Each styled function hands a list of Rule
 * values to `sheet`, which joins them into selector blocks in the given order. A few short styles
 * are plain declaration strings with no selector. These apply to whichever widget they are set on.
 * The shared colours kPurple and kPaleLilac are concatenated in from theme.h, so the sheets match
 * what is drawn in code; the other hex colours appear only here. global_style_sheet styles every
 * widget kind, and the other functions give the looks of single widgets.
 */
#include "gui_views/theme.h"

#include <QStringList>

#include <initializer_list>

namespace vaskel::theme {

namespace {

// One rule: `selectors` is the selector list as written, for example "QLineEdit, QTextEdit". Each
// declaration is a complete "property: value;" text.
struct Rule {
    QString selectors;
    QStringList declarations;
};

// The colours that are drawn outside the sheets too (kPurple, kPaleLilac) come from
// theme.h; the others stand here only.

// One block per rule, in the order given: Qt lets the later of two equally specific
// rules win, so the order is part of the look.
QString sheet(std::initializer_list<Rule> rules)
{
    // Example: {"QLabel", {"color: red;"}} gives "QLabel {\n    color: red;\n}\n". An empty list
    // gives an empty string.
    QString text;
    for (const Rule &rule : rules) {
        text += rule.selectors + QStringLiteral(" {\n");
        for (const QString &declaration : rule.declarations)
            text += QStringLiteral("    ") + declaration + QLatin1Char('\n');
        text += QStringLiteral("}\n");
    }
    return text;
}

}  // namespace

QString global_style_sheet()
{
    // The order of the pseudo-state rules matters. :hover, :pressed and :disabled are equally
    // specific, so :disabled, which comes last, wins for a disabled button under the mouse. The
    // add-line and sub-line rules set a zero height or width, which collapses the scroll bars'
    // arrow buttons.
    return sheet({
        {"QWidget",
         {"background-color: #FFFFFF;", "color: #333333;",
          "font-family: 'Segoe UI', Helvetica, Arial, sans-serif;", "font-size: 14px;"}},
        {"QPushButton",
         {"background-color: " + kPurple + ";", "color: #FFFFFF;", "font-weight: bold;",
          "border: none;", "padding: 12px 24px;", "border-radius: 12px;"}},
        {"QPushButton:hover", {"background-color: #9e93c1;"}},
        {"QPushButton:pressed", {"background-color: #332a63;"}},
        {"QPushButton:disabled", {"background-color: " + kPaleLilac + ";", "color: #FFFFFF;"}},
        {"QLineEdit, QTextEdit, QListWidget, QSpinBox",
         {"background-color: #F8F6FA;", "color: #333333;", "border: 2px solid #c4bed8;",
          "border-radius: 8px;", "padding: 8px;"}},
        {"QLineEdit:focus, QTextEdit:focus, QListWidget:focus, QSpinBox:focus",
         {"border: 2px solid #9e93c1;"}},
        {"QLabel", {"font-weight: bold;", "color: " + kPurple + ";", "background: transparent;"}},
        {"QProgressBar",
         {"border: 2px solid #c4bed8;", "border-radius: 8px;", "text-align: center;",
          "background-color: #F8F6FA;", "color: " + kPurple + ";", "font-weight: bold;"}},
        {"QProgressBar::chunk", {"background-color: #9e93c1;", "border-radius: 6px;"}},
        {"QListWidget::item",
         {"padding: 8px;", "border-radius: 6px;", "margin-bottom: 2px;",
          "background-color: transparent;"}},
        {"QListWidget::item:hover", {"background-color: #F0EDF5;", "color: " + kPurple + ";"}},
        {"QListWidget::item:selected", {"background-color: #9e93c1;", "color: #FFFFFF;"}},
        {"QScrollBar:vertical",
         {"border: none;", "background: #F8F6FA;", "width: 10px;", "margin: 0px;",
          "border-radius: 5px;"}},
        {"QScrollBar::handle:vertical",
         {"background: #c4bed8;", "min-height: 20px;", "border-radius: 5px;"}},
        {"QScrollBar::handle:vertical:hover", {"background: #9e93c1;"}},
        {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical",
         {"border: none;", "background: none;", "height: 0px;"}},
        {"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical", {"background: none;"}},
        {"QScrollBar:horizontal",
         {"border: none;", "background: #F8F6FA;", "height: 10px;", "margin: 0px;",
          "border-radius: 5px;"}},
        {"QScrollBar::handle:horizontal",
         {"background: #c4bed8;", "min-width: 20px;", "border-radius: 5px;"}},
        {"QScrollBar::handle:horizontal:hover", {"background: #9e93c1;"}},
        {"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal",
         {"border: none;", "background: none;", "width: 0px;"}},
        {"QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal", {"background: none;"}},
    });
}

QString secondary_button_style(const QString &padding)
{
    // `padding` is inserted verbatim into "padding: %1;", so it must be a complete CSS padding
    // value such as "8px 12px".
    return sheet({
        {"QPushButton",
         {"background-color: #F0EDF5;", "color: " + kPurple + ";", "border: 2px solid #c4bed8;",
          QStringLiteral("padding: %1;").arg(padding), "border-radius: 8px;"}},
        {"QPushButton:hover", {"background-color: #e5e0f0;"}},
    });
}

QString round_stepper_button_style()
{
    // The 18px radius makes the button a circle only when the button is no more than 36px on a
    // side; a larger button keeps straight edges between rounded corners.
    return sheet({
        {"QPushButton",
         {"background-color: #F0EDF5;", "border: 2px solid #c4bed8;", "border-radius: 18px;"}},
        {"QPushButton:hover", {"background-color: #e5e0f0;"}},
    });
}

QString stepper_value_style()
{
    // These declarations have no selector, so they suit a widget's own setStyleSheet and must not
    // be passed through `sheet`.
    return QStringLiteral("background-color: #F8F6FA; border: 2px solid #c4bed8; "
                          "border-radius: 4px; font-weight: bold; font-size: 16px;");
}

QString log_pane_style()
{
    return sheet({
        {"QTextEdit",
         {"background-color: #F8F6FA;", "color: #333333;",
          "font-family: 'Consolas', 'Courier New', monospace;", "font-size: 13px;",
          "border: 2px solid #c4bed8;", "border-radius: 8px;", "padding: 10px;"}},
    });
}

QString result_button_style()
{
    return sheet({
        {"QPushButton",
         {"background-color: " + kPurple + ";", "color: white;", "border: none;",
          "padding: 10px 16px;", "border-radius: 8px;", "font-weight: bold;"}},
        {"QPushButton:hover", {"background-color: #574b9b;"}},
    });
}

QString cancel_button_style()
{
    // Only colours are given here. Padding, radius and text weight still come from the QPushButton
    // rules of the global sheet, wherever that sheet covers the button.
    return sheet({
        {"QPushButton", {"background-color: #d9534f;"}},
        {"QPushButton:hover", {"background-color: #c9302c;"}},
        {"QPushButton:pressed", {"background-color: #ac2925;"}},
        {"QPushButton:disabled", {"background-color: #f2dede;", "color: #b94a48;"}},
    });
}

QString hint_label_style()
{
    return QStringLiteral("color: #9e93c1; font-size: 13px; font-weight: normal; "
                          "margin-bottom: 5px;");
}

QString home_button_style()
{
    return sheet({
        {"QPushButton",
         {"background-color: transparent;", "color: " + kPurple + ";", "border: 2px solid #c4bed8;",
          "padding: 8px 16px;", "border-radius: 8px;", "font-weight: bold;"}},
        {"QPushButton:hover", {"background-color: #F8F6FA;", "border: 2px solid #9e93c1;"}},
    });
}

QString home_title_style()
{
    // kPurple is spliced between the two literals so the title uses the same purple as the buttons
    // and icons.
    return QStringLiteral("font-size: 38px; font-weight: bold; color: ") + kPurple
           + QStringLiteral("; margin-bottom: 5px;");
}

QString home_subtitle_style()
{
    return QStringLiteral("font-size: 16px; font-weight: normal; color: #8c82b5; "
                          "margin-bottom: 30px;");
}

QString update_banner_style()
{
    return QStringLiteral("font-size: 14px; font-weight: bold; color: #d9534f; "
                          "margin-bottom: 20px; background-color: #fdf2f2; padding: 10px; "
                          "border-radius: 8px; border: 1px solid #d9534f;");
}

QString large_nav_button_style()
{
    // Only size and padding change; the colours stay those of the global QPushButton rules.
    return sheet({
        {"QPushButton", {"font-size: 16px;", "padding: 15px;"}},
    });
}

}  // namespace vaskel::theme
