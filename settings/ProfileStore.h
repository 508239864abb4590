#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "settings/ProfileSettings.h"

// Named profiles in the hive, one key per profile below the root key.
// All or nothing; `unreadable` (may be null) names the value that failed.
std::optional<ProfileSettings> LoadProfile(const QString& name, QString* unreadable = nullptr);
// Returns false (and writes nothing) when the name is blank after trimming.
bool SaveProfile(const ProfileSettings& record, const QString& name);
void DeleteProfile(const QString& name);
// True when a key of that name is stored, whether or not it loads.
bool ProfileExists(const QString& name);
QStringList ListProfiles();
