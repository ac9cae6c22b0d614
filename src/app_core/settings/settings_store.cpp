/*
 * Reads and writes the broadcast settings in the user's settings file, always opened through
 * open_user_settings so every caller shares one file. Only keys listed by setting_keys::all are
 * read, and a key the file lacks is left out. Defaults are filled in only by setting_texts_in_use;
 * load_broadcast_settings hands the stored texts to read_settings. Saving writes every setting's
 * text and then checks that the write succeeded.
 */
#include "app_core/settings/settings_store.h"

#include "app_core/engine_error.h"

namespace vaskel {

std::unique_ptr<QSettings> open_user_settings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("VaskelConverter"),
                                       QStringLiteral("VaskelConverter"));
}

SettingTexts stored_setting_texts()
{
    const std::unique_ptr<QSettings> file = open_user_settings();
    SettingTexts texts;
    for (const QString &key : setting_keys::all()) {
        if (file->contains(key))
            texts.insert(key, file->value(key).toString());
    }
    return texts;
}

SettingTexts setting_texts_in_use()
{
    // Defaults go in first and stored texts overwrite them, so every key has a text even when the
    // file holds none.
    SettingTexts texts = setting_texts(BroadcastSettings());
    const SettingTexts stored = stored_setting_texts();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        texts.insert(it.key(), it.value());
    return texts;
}

SettingsReading load_broadcast_settings()
{
    return read_settings(stored_setting_texts());
}

QString refused_settings_message(const QString &refusal)
{
    return QStringLiteral("Error: los ajustes de emisión no son válidos: %1").arg(refusal);
}

void save_broadcast_settings(const BroadcastSettings &settings)
{
    const std::unique_ptr<QSettings> file = open_user_settings();
    const SettingTexts texts = setting_texts(settings);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        file->setValue(it.key(), it.value());
    // Flushing here makes status() report a failed write now, so it can be thrown as an
    // EngineError.
    file->sync();
    if (file->status() != QSettings::NoError)
        throw EngineError(
            QStringLiteral("No se pudieron guardar los ajustes en %1.").arg(file->fileName()));
}

}  // namespace vaskel
