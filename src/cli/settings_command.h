#pragma once

#include "app_core/settings/broadcast_settings.h"

namespace vaskel::cli {

// settings: the stored broadcast settings on standard output, one per line with the
// option that changes it for a run, after the path of the settings file. Stored values
// that would be refused are listed as stored, and the refusal follows on standard
// error. Returns 0, or 1 when the stored values would be refused.
int run_settings();

// The broadcast settings of a run: the stored ones, with `overrides` in their place.
// The refusal says why a job must not start.
SettingsReading run_settings_for(const SettingTexts &overrides);

}  // namespace vaskel::cli
