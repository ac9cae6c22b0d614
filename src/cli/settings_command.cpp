/*
 * Serves the settings command and the settings of a single run. run_settings lists every broadcast
 * setting on stdout with its label, a readable value and the option that overrides it. When the
 * stored set does not read back, it also prints the refusal on stderr and fails. run_settings_for
 * lays a run's overrides over the stored texts and reads the result.
 */
#include "cli/settings_command.h"

#include "app_core/settings/settings_store.h"
#include "cli/cli_options.h"
#include "cli/console_text.h"

#include <memory>

namespace vaskel::cli {

namespace {

// The stored text as a person reads it, with what it means where that helps.
QString shown_value(const QString &key, const QString &text)
{
    using namespace setting_keys;
    if (key == kPmtPid || key == kStartPid) {
        bool ok = false;
        // For example, "4096" is shown as "4096 (0x1000)"; text that does not parse as a decimal
        // is shown as stored.
        const int pid = text.toInt(&ok, 10);
        if (ok)
            return QStringLiteral("%1 (0x%2)").arg(pid).arg(pid, 4, 16, QLatin1Char('0'));
    }
    if (key == kLoudness) {
        if (const std::optional<LoudnessNorm> norm = loudness_norm_from_key(text))
            return QStringLiteral("%1 — %2").arg(text, loudness_norm_label(*norm));
    }
    if (key == kCarouselSilentAudio) {
        if (text == QLatin1String("true"))
            return QStringLiteral("sí");
        if (text == QLatin1String("false"))
            return QStringLiteral("no");
    }
    return text;
}

}  // namespace

int run_settings()
{
    const SettingTexts stored = setting_texts_in_use();
    // The stored texts are read here only to decide validity and the displayed form; the listing
    // is written either way.
    const SettingsReading reading = read_settings(stored);
    // Acceptable values are listed in their plain form ("0x1000" as 4096).
    const SettingTexts texts = reading.ok() ? setting_texts(reading.settings) : stored;
    QString listing =
        QStringLiteral("Ajustes de emisión (%1):\n").arg(open_user_settings()->fileName());
    for (const QString &key : setting_keys::all()) {
        QString line =
            QStringLiteral("  %1: %2").arg(setting_label(key), shown_value(key, texts.value(key)));
        // The silent-track key gets no option in brackets, because its option name stands for two
        // options.
        if (key != setting_keys::kCarouselSilentAudio)
            line += QStringLiteral("  [%1]").arg(setting_option_name(key));
        listing += line + QLatin1Char('\n');
    }
    write_to(stdout, listing);

    if (reading.ok())
        return kExitSuccess;
    write_to(
        stderr,
        QStringLiteral("Error: los ajustes guardados no son válidos: %1\n").arg(reading.refusal));
    return kExitFailure;
}

SettingsReading run_settings_for(const SettingTexts &overrides)
{
    SettingTexts texts = stored_setting_texts();
    // insert replaces any existing entry, so an override wins over the stored text for its key,
    // and every other key keeps its stored value.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        texts.insert(it.key(), it.value());
    return read_settings(texts);
}

}  // namespace vaskel::cli
