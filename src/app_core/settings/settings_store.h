#pragma once

#include "app_core/settings/broadcast_settings.h"

#include <QSettings>

#include <memory>

namespace vaskel {

// The user's settings file, shared by the window and the command-line tool under one
// organisation and application name. Tests point it elsewhere with QSettings::setPath
// for the native format and the user scope (or XDG_CONFIG_HOME for a child process).
std::unique_ptr<QSettings> open_user_settings();

// The broadcast settings' texts that the file holds; keys it lacks are left out.
SettingTexts stored_setting_texts();

// Every broadcast setting's text: the stored one, or the default's where the file has
// none. This is what the dialog shows and the tool lists.
SettingTexts setting_texts_in_use();

// The stored settings as read_settings reads them: a value that has been edited out
// of range by hand is refused, not replaced.
SettingsReading load_broadcast_settings();

// What a job says when the settings it would run with are refused; it does not start.
QString refused_settings_message(const QString &refusal);

// Writes every broadcast setting. Throws EngineError when the file cannot be written.
void save_broadcast_settings(const BroadcastSettings &settings);

}  // namespace vaskel
