/*
 * Creates a profile for an unknown name, then updates and saves the settings.
 */
#include "options/ActiveProfileChoice.h"

#include "settings/ProfileStore.h"

void ApplyActiveProfileChoice(AppSettings& settings, const QString& chosenName) {
    const FixedText<50> chosen(TrimBlanks(chosenName));
    const QString name = chosen.trimmed();
    if (!name.isEmpty() && !ProfileExists(name)) {
        ProfileSettings profile = NewProfile();
        profile.ProfileName = name;
        SaveProfile(profile, name);
    }
    // Compare before the next line overwrites the old name; after it the two would be equal.
    settings.ForceNew = chosen.full() != settings.ActiveProfile.full();
    settings.ActiveProfile = chosen;
    SaveSettings(settings);
}

void CancelOptions(AppSettings& settings) {
    settings.ForceNew = false;
}
