#pragma once

#include <QString>

#include "settings/AppSettings.h"

// What OK of the options dialog does with the profile chosen as active: a name
// that is not stored yet becomes a profile with the new-record defaults, and
// ForceNew says whether the active profile changed (compared at full width,
// letter case counting), so that the main window starts a new result set.
// The settings are stored.
void ApplyActiveProfileChoice(AppSettings& settings, const QString& chosenName);

// Cancel of the options dialog: nothing changed.
void CancelOptions(AppSettings& settings);
