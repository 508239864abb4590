#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringList>

#include "settings/AppSettings.h"
#include "settings/ProfileSettings.h"

// The application settings and the active profile of one engine: loaded at
// the start, reloaded after the options dialog, written back at the end.
//
// The end writes only the fields the run itself changed since the last load
// or store (the active profile, the window geometry): other processes (an
// import, the options dialog of a window) may have stored others meanwhile,
// and a failed load keeps the stored ones.
class SettingsSession {
  public:
    SettingsSession();

    AppSettings& Settings() { return settings_; }
    const AppSettings& Settings() const { return settings_; }
    ProfileSettings& Profile() { return profile_; }
    const ProfileSettings& Profile() const { return profile_; }
    // What could not be read (settings, profiles), in the order it was found.
    const QStringList& LoadFaults() const { return loadFaults_; }

    // All or nothing: a failed load keeps the defaults and notes a fault.
    void LoadApp();
    // The stored profile `name`; one that exists but cannot be read is noted as a fault.
    std::optional<ProfileSettings> LoadProfile(const QString& name);
    // The active profile as stored, or a new record when there is none or it
    // cannot be read; either way a new session is due for it.
    void LoadActiveProfile();
    // After the options dialog, which stored what it changed itself: the
    // active profile is read again (one that fails keeps what was loaded) and
    // a reconnect that was due stays due. True when the session must be new
    // (a reconnect was due before, or the dialog switched the active profile).
    bool ReloadAfterOptions();
    // Stores the fields changed since the last load or store; the hive's result.
    int32_t SaveAtExit();

  private:
    AppSettings settings_;
    ProfileSettings profile_;
    AppSettings loaded_;  // as last loaded or stored
    QStringList loadFaults_;
};
