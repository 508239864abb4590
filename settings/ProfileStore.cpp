#include "settings/ProfileStore.h"

#include "settings/AppSettings.h"
#include "settings/Hive.h"
#include "settings/ProfileFields.h"
#include "settings/StoredRecord.h"
#include "settings/modRegistry.h"

namespace {

// Names reach the store trimmed of blanks, so that the names ListProfiles
// shows are the ones LoadProfile finds.
QString ProfileKey(const QString& name) {
    return QLatin1String(kRootKey) + TrimBlanks(name);
}

}  // namespace

std::optional<ProfileSettings> LoadProfile(const QString& name, QString* unreadable) {
    const auto forEach = [](auto& record, auto&& f) { ForEachProfileField(record, f); };
    return LoadStoredRecord(ProfileKey(name), MissingValueProfile(), forEach, unreadable);
}

bool SaveProfile(const ProfileSettings& record, const QString& name) {
    // A blank name would put the fields into the root key beside the
    // application settings.
    if (TrimBlanks(name).isEmpty())
        return false;
    const auto forEach = [](auto& r, auto&& f) { ForEachProfileField(r, f); };
    SaveStoredRecord(ProfileKey(name), record, forEach);
    return true;
}

void DeleteProfile(const QString& name) {
    if (TrimBlanks(name).isEmpty())
        return;
    DeleteRegKey(HKEY_CURRENT_USER, ProfileKey(name));
}

bool ProfileExists(const QString& name) {
    if (TrimBlanks(name).isEmpty())
        return false;
    HKEY key;
    if (Hive::OpenKey(HKEY_CURRENT_USER, ProfileKey(name), &key) != ERROR_SUCCESS)
        return false;
    Hive::CloseKey(key);
    return true;
}

QStringList ListProfiles() {
    QStringList names;
    HKEY root;
    if (Hive::OpenKey(HKEY_CURRENT_USER, QLatin1String(kRootKey), &root) != ERROR_SUCCESS)
        return names;
    QString name;
    for (int32_t i = 0; Hive::EnumKey(root, i, 255, &name) == ERROR_SUCCESS; ++i) {
        names << TrimBlanks(name);
    }
    Hive::CloseKey(root);
    return names;
}
