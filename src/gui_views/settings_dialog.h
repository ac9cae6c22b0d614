#pragma once

#include "app_core/settings/broadcast_settings.h"

#include <QDialog>
#include <QMap>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vaskel {

// "Ajustes": the station's broadcast settings, read from the user's settings file and
// written back only on " Aceptar", and only when every value is acceptable; a refused
// value is explained under the fields and the dialog stays open. " Cancelar" leaves
// the stored values as they were; " Restablecer valores predeterminados" fills the
// fields with the defaults, to be kept with " Aceptar".
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget *parent = nullptr);

    // The fields as texts by settings key, and the other way round.
    SettingTexts texts() const;
    void show_texts(const SettingTexts &texts);

    QMap<QString, QLineEdit *> edits;  // names and numbers, by settings key
    QComboBox *loudness_combo = nullptr;
    QCheckBox *silent_audio_check = nullptr;
    QLabel *refusal_label = nullptr;
    QPushButton *btn_defaults = nullptr;
    QPushButton *btn_cancel = nullptr;
    QPushButton *btn_accept = nullptr;

public slots:
    void accept() override;
    void restore_defaults();

private:
    void show_refusal(const QString &message);
};

}  // namespace vaskel
