/*
 * Holds the settings in use beside a copy of their last loaded or stored state, and the save at
 * the end compares the two. LoadApp has to come before LoadActiveProfile, which takes the profile
 * name from the settings. Read faults are collected in a list and do not stop the loading.
 */
#include "engine/SettingsSession.h"

#include "settings/Hive.h"
#include "settings/ProfileStore.h"

SettingsSession::SettingsSession() : settings_(NewSettings()), profile_(NewProfile()) {}

void SettingsSession::LoadApp() {
    settings_ = NewSettings();
    QString unreadable;
    if (auto stored = LoadSettings(&unreadable)) {
        settings_ = *stored;
    } else {
        loadFaults_ << QStringLiteral(
                           "The application settings could not be read: %1 is not a "
                           "valid value. The defaults are used; the stored settings "
                           "are kept.")
                           .arg(unreadable);
    }
    // After a failed load the copy holds the defaults too, so they do not count as changes and
    // overwrite the stored values.
    loaded_ = settings_;
}

std::optional<ProfileSettings> SettingsSession::LoadProfile(const QString& name) {
    QString unreadable;
    auto loaded = ::LoadProfile(name, &unreadable);
    // A profile that does not exist is no fault; the caller just gets nullopt.
    if (!loaded && ProfileExists(name)) {
        loadFaults_ << QStringLiteral("Profile '%1' could not be read: %2 is not a valid value.")
                           .arg(name, unreadable);
    }
    return loaded;
}

void SettingsSession::LoadActiveProfile() {
    profile_ = NewProfile();
    const QString active = settings_.ActiveProfile.trimmed();
    if (!active.isEmpty()) {
        if (auto loaded = LoadProfile(active))
            profile_ = *loaded;
    }
    profile_.ReconnectRequired = true;
}

bool SettingsSession::ReloadAfterOptions() {
    loaded_ = settings_;
    const QString active = settings_.ActiveProfile.trimmed();
    // Taken before the profile is replaced, or a reconnect still due would be lost with the old
    // record.
    const bool reconnect = profile_.ReconnectRequired;
    if (active.isEmpty()) {
        profile_ = NewProfile();
    } else if (auto loaded = LoadProfile(active)) {
        profile_ = *loaded;
    }
    // Another active profile names other queues, perhaps another queue
    // manager: the session of the old one must not measure on.
    profile_.ReconnectRequired = profile_.ReconnectRequired || reconnect || settings_.ForceNew;
    return reconnect || settings_.ForceNew;
}

int32_t SettingsSession::SaveAtExit() {
    const int32_t rc = SaveChangedSettings(settings_, loaded_);
    // After a failed save the old copy stays, so another call tries the same changes again.
    if (rc == ERROR_SUCCESS)
        loaded_ = settings_;
    return rc;
}
