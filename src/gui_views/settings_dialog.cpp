/*
 * A modal dialog that edits the broadcast settings as texts. It builds one form row per key from
 * setting_keys::all(): a combo box for the loudness norm, a checkbox for the carousel's silent
 * audio, and a line edit for every other key. show_texts fills the widgets from a text map, and
 * texts() reads them back into one. accept() parses that map, saves the result, and closes only
 * when both parsing and saving succeed; otherwise it shows the message in the dialog and stays
 * open.
 */
#include "gui_views/settings_dialog.h"

#include "app_core/engine_error.h"
#include "app_core/settings/settings_store.h"
#include "gui_views/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vaskel {

SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent)
{
    using namespace setting_keys;
    setWindowTitle(QStringLiteral("Ajustes"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);

    auto *form = new QFormLayout();
    form->setSpacing(10);
    // Row order follows all(). The edits map holds only the line-edit keys, so texts() and
    // show_texts handle the combo box and the checkbox separately.
    for (const QString &key : all()) {
        if (key == kLoudness) {
            loudness_combo = new QComboBox(this);
            for (const LoudnessNorm norm :
                 {LoudnessNorm::Off, LoudnessNorm::EbuR128, LoudnessNorm::AtscA85})
                loudness_combo->addItem(loudness_norm_label(norm), loudness_norm_key(norm));
            form->addRow(setting_label(key) + QLatin1Char(':'), loudness_combo);
        } else if (key == kCarouselSilentAudio) {
            silent_audio_check = new QCheckBox(setting_label(key), this);
            form->addRow(silent_audio_check);
        } else {
            auto *edit = new QLineEdit(this);
            // The accepted range appears as the placeholder, so it is visible only while the field
            // is empty.
            edit->setPlaceholderText(setting_range_text(key));
            edit->setMinimumWidth(300);
            edits.insert(key, edit);
            form->addRow(setting_label(key) + QLatin1Char(':'), edit);
        }
    }
    layout->addLayout(form);

    refusal_label = new QLabel(this);
    refusal_label->setWordWrap(true);
    refusal_label->setTextFormat(Qt::PlainText);  // it may quote what was typed
    refusal_label->setStyleSheet(theme::update_banner_style());
    refusal_label->hide();
    layout->addWidget(refusal_label);

    auto *buttons = new QHBoxLayout();
    btn_defaults = new QPushButton(QStringLiteral(" Restablecer valores predeterminados"), this);
    btn_defaults->setStyleSheet(theme::secondary_button_style(QStringLiteral("8px 16px")));
    // With autoDefault off on the secondary buttons, focusing one of them does not take over Enter
    // from the default Aceptar button.
    btn_defaults->setAutoDefault(false);
    connect(btn_defaults, &QPushButton::clicked, this, &SettingsDialog::restore_defaults);
    btn_cancel = new QPushButton(QStringLiteral(" Cancelar"), this);
    btn_cancel->setStyleSheet(theme::secondary_button_style(QStringLiteral("8px 16px")));
    btn_cancel->setAutoDefault(false);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    btn_accept = new QPushButton(QStringLiteral(" Aceptar"), this);
    btn_accept->setDefault(true);
    // Connected to the override, so Aceptar goes through parsing and saving before the dialog
    // closes.
    connect(btn_accept, &QPushButton::clicked, this, &SettingsDialog::accept);
    buttons->addWidget(btn_defaults);
    buttons->addStretch();
    buttons->addWidget(btn_cancel);
    buttons->addWidget(btn_accept);
    layout->addLayout(buttons);

    // Opens showing the texts currently in use, not the defaults.
    show_texts(setting_texts_in_use());
}

SettingTexts SettingsDialog::texts() const
{
    SettingTexts result;
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        result.insert(it.key(), it.value()->text());
    result.insert(setting_keys::kLoudness, loudness_combo->currentData().toString());
    // Stored as the literal "true" or "false", the same text show_texts compares against; any
    // other stored text leaves the box unchecked.
    result.insert(setting_keys::kCarouselSilentAudio, silent_audio_check->isChecked()
                                                          ? QStringLiteral("true")
                                                          : QStringLiteral("false"));
    return result;
}

void SettingsDialog::show_texts(const SettingTexts &texts)
{
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        it.value()->setText(texts.value(it.key()));
    // A stored norm that is not one of the three shows as the first; the stored text
    // is refused before any job starts, so nothing is lost by showing it so.
    loudness_combo->setCurrentIndex(
        std::max(0, loudness_combo->findData(texts.value(setting_keys::kLoudness))));
    silent_audio_check->setChecked(texts.value(setting_keys::kCarouselSilentAudio)
                                   == QLatin1String("true"));
    // Hidden because the widgets no longer hold the values that were refused.
    refusal_label->hide();
}

void SettingsDialog::restore_defaults()
{
    // Only the widgets change; nothing is saved until Aceptar passes accept().
    show_texts(setting_texts(BroadcastSettings()));
}

void SettingsDialog::accept()
{
    // Parsing comes before saving, so a refused text never reaches the store. On a refusal the
    // dialog stays open with the typed values intact.
    const SettingsReading reading = read_settings(texts());
    if (!reading.ok()) {
        show_refusal(reading.refusal);
        return;
    }
    try {
        save_broadcast_settings(reading.settings);
    } catch (const EngineError &error) {
        show_refusal(error.message());
        return;
    }
    QDialog::accept();
}

void SettingsDialog::show_refusal(const QString &message)
{
    refusal_label->setText(message);
    refusal_label->show();
}

}  // namespace vaskel
