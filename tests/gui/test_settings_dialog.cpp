// The "Ajustes" dialog on real widgets, against a settings file of the test's own:
// what " Aceptar" keeps is what the next dialog and the engine read, " Cancelar" and a
// refused value keep nothing, and the defaults button only fills the fields.
#include "app_core/settings/settings_store.h"
#include "gui_views/settings_dialog.h"
#include "support/broadcast_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vaskel;
using namespace vaskel::setting_keys;

namespace {

// Replaces the whole text of the named field; a failing QVERIFY returns from this helper only,
// with the test already marked failed.
void type_into(SettingsDialog &dialog, const QString &key, const QString &text)
{
    QLineEdit *edit = dialog.edits.value(key);
    QVERIFY(edit);
    // As typed; key clicks cannot carry letters outside ASCII.
    edit->selectAll();
    edit->insert(text);
}

// What accepted_values_are_kept types, expressed as settings; fields not set keep their defaults,
// so the equality checks also cover untouched fields. PMT PID 0x1F4 is 500.
BroadcastSettings station()
{
    BroadcastSettings s;
    s.service_name = "Canal Señal Ñandú";
    s.provider_name = "Televisión Ávila";
    s.program_number = 77;
    s.pmt_pid = 0x1F4;
    s.loudness = LoudnessNorm::AtscA85;
    return s;
}

}  // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

private:
    // Fresh per test: init creates it and cleanup drops it, so every test starts with no settings
    // file.
    std::unique_ptr<testsupport::TemporarySettings> location_;

private slots:
    void init() { location_ = std::make_unique<testsupport::TemporarySettings>(); }
    void cleanup() { location_.reset(); }

    void accepted_values_are_kept()
    {
        SettingsDialog dialog;
        dialog.show();
        // With no file yet, the fields show the texts of default settings.
        QCOMPARE(dialog.texts(), setting_texts(BroadcastSettings()));

        type_into(dialog, kServiceName, "Canal Señal Ñandú");
        type_into(dialog, kProviderName, "Televisión Ávila");
        type_into(dialog, kProgramNumber, "77");
        type_into(dialog, kPmtPid, "0x1F4");
        // Chosen by item data, so the order of the combo's entries does not matter.
        dialog.loudness_combo->setCurrentIndex(
            dialog.loudness_combo->findData(loudness_norm_key(LoudnessNorm::AtscA85)));
        QVERIFY(dialog.loudness_combo->currentText().startsWith("ATSC A/85"));
        dialog.btn_accept->click();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.isHidden());
        QVERIFY(QFileInfo::exists(location_->file()));
        // Loading back proves the hex PID text was parsed and stored as its value.
        QCOMPARE(load_broadcast_settings().settings, station());

        // The next dialog shows them, PIDs in their plain form.
        SettingsDialog again;
        QCOMPARE(again.edits.value(kServiceName)->text(), QString("Canal Señal Ñandú"));
        // The PID typed as 0x1F4 comes back in decimal.
        QCOMPARE(again.edits.value(kPmtPid)->text(), QString("500"));
        QCOMPARE(again.loudness_combo->currentData().toString(), QString("a85"));
    }

    void cancel_keeps_the_stored_values()
    {
        save_broadcast_settings(station());
        SettingsDialog dialog;
        dialog.show();
        type_into(dialog, kServiceName, "Otro canal");
        // A typed name, a ticked box and the defaults button all have to be dropped by cancel.
        dialog.silent_audio_check->setChecked(true);
        dialog.btn_defaults->click();
        dialog.btn_cancel->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(load_broadcast_settings().settings, station());
    }

    void refused_value_keeps_the_dialog_open()
    {
        SettingsDialog dialog;
        dialog.show();
        // One over the largest allowed program number.
        type_into(dialog, kProgramNumber, "70000");
        dialog.btn_accept->click();
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.refusal_label->isVisible());
        QCOMPARE(dialog.refusal_label->text(),
                 QString("El número de programa debe ser un número entero de 1 a 65535, no "
                         "«70000»."));
        // A refused value writes nothing, not even a file.
        QVERIFY(!QFileInfo::exists(location_->file()));

        // Corrected, it goes through and the message is gone with the dialog.
        type_into(dialog, kProgramNumber, "65535");
        dialog.btn_accept->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(load_broadcast_settings().settings.program_number, 65535);
    }

    void defaults_fill_the_fields_until_accepted()
    {
        save_broadcast_settings(station());
        SettingsDialog dialog;
        dialog.show();
        QCOMPARE(dialog.edits.value(kProviderName)->text(), QString("Televisión Ávila"));
        dialog.btn_defaults->click();
        QCOMPARE(dialog.texts(), setting_texts(BroadcastSettings()));
        // Filling defaults alone leaves the stored settings as they were.
        QCOMPARE(load_broadcast_settings().settings, station());
        dialog.btn_accept->click();
        QCOMPARE(load_broadcast_settings().settings, BroadcastSettings());
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "test_settings_dialog.moc"
