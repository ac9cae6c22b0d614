#pragma once

#include <QSize>
#include <QString>

// The application's one light look: the global style sheet set on the main window
// and the named styles that single widgets wear.
namespace vaskel::theme {

// The palette colours that are drawn outside the style sheets as well.
inline const QString kPurple = QStringLiteral("#463a86");     // buttons, captions, icons, ring arc
inline const QString kPaleLilac = QStringLiteral("#d7d3e6");  // disabled buttons, ring track

// Icon colours: purple on light buttons and list entries, white on dark buttons.
inline const QString kIconOnLight = kPurple;
inline const QString kIconOnDark = QStringLiteral("#FFFFFF");

// Icons on the page buttons and list entries, large enough to read beside 14px text.
inline const QSize kButtonIconSize{20, 20};

QString global_style_sheet();

QString secondary_button_style(const QString &padding);  // "8px 12px", "6px 14px" or "8px 16px"
QString round_stepper_button_style();
QString stepper_value_style();
QString log_pane_style();
QString result_button_style();
QString cancel_button_style();
QString hint_label_style();
QString home_button_style();
QString home_title_style();
QString home_subtitle_style();
QString update_banner_style();
QString large_nav_button_style();

}  // namespace vaskel::theme
