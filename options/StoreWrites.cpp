#include "options/StoreWrites.h"

#include <functional>

#include "settings/AppSettingsFields.h"
#include "settings/Hive.h"
#include "settings/ProfileStore.h"
#include "settings/StoredText.h"
#include "settings/modRegistry.h"

namespace {

QString RootKey() {
    return QLatin1String(kRootKey);
}

QString ProfileKey(const QString& name) {
    return RootKey() + TrimBlanks(name);
}

// Runs `write` and `landed` in one transaction: a key that cannot be made
// gives its own reason, a write that does not read back undoes everything.
StoreOutcome Checked(const QString& keyPath, const std::function<void()>& write,
                     const std::function<bool()>& landed) {
    const int32_t rc = Hive::Transaction([&]() -> int32_t {
        HKEY key;
        // Making the key first brings out a bad path or a name that is too long with its own code;
        // after the write it would show merely as a failed read-back.
        if (const int32_t r = Hive::CreateKey(HKEY_CURRENT_USER, keyPath, &key))
            return r;
        Hive::CloseKey(key);
        write();
        // A read-back that differs has no code of its own and is reported as a hive that cannot be
        // written.
        return landed() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
    });
    if (rc == ERROR_SUCCESS)
        return {};
    return {false, StoreReason(rc)};
}

}  // namespace

// The texts are parts of a sentence, without a capital or a full stop: SettingsEditor::Ok puts one
// after "were not saved: " and adds the stop itself.
QString StoreReason(int32_t code) {
    const QString hive = Hive::FileName();
    switch (code) {
        case ERROR_BAD_PATHNAME:
            return QStringLiteral(
                       "the name does not make a valid key path (a backslash at its "
                       "start or two in a row; error %1)")
                .arg(code);
        case ERROR_INVALID_PARAMETER:
            return QStringLiteral("a part of the name is longer than %1 characters (error %2)")
                .arg(kMaxKeyNameLength)
                .arg(code);
        case ERROR_BUSY:
            return QStringLiteral("the settings hive %1 is locked by another process (error %2)")
                .arg(hive)
                .arg(code);
        case ERROR_BADDB:
            return QStringLiteral("the settings hive %1 is damaged (error %2)").arg(hive).arg(code);
        case ERROR_REGISTRY_IO_FAILED:
            return QStringLiteral("the settings hive %1 cannot be written (error %2)")
                .arg(hive)
                .arg(code);
        case ERROR_ACCESS_DENIED:
            return QStringLiteral("the settings hive %1 refused the change (error %2)")
                .arg(hive)
                .arg(code);
        case ERROR_KEY_DELETED:
            return QStringLiteral("its key was deleted meanwhile (error %1)").arg(code);
        default:
            return QStringLiteral("the settings hive %1 reported error %2").arg(hive).arg(code);
    }
}

StoreOutcome SaveProfileChecked(const ProfileSettings& record, const QString& name) {
    // For a blank name ProfileKey would give the bare root key, so the name is refused before
    // anything is written.
    if (TrimBlanks(name).isEmpty())
        return {false, QStringLiteral("its name is blank")};
    return Checked(
        ProfileKey(name), [&] { SaveProfile(record, name); },
        [&] {
            const auto back = LoadProfile(TrimBlanks(name));
            return back && *back == record;
        });
}

StoreOutcome DeleteProfileChecked(const QString& name) {
    // SaveProfileChecked stores nothing under a blank name, so there is nothing to delete and this
    // counts as success.
    if (TrimBlanks(name).isEmpty())
        return {};
    const int32_t rc = Hive::Transaction([&]() -> int32_t {
        DeleteProfile(TrimBlanks(name));
        HKEY key;
        const int32_t r = Hive::OpenKey(HKEY_CURRENT_USER, ProfileKey(name), &key);
        // A key that is not found is the result wanted here. One that still opens means the delete
        // had no effect, and any other code is passed on.
        if (r == ERROR_FILE_NOT_FOUND)
            return ERROR_SUCCESS;
        return r == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : r;
    });
    if (rc == ERROR_SUCCESS)
        return {};
    return {false, StoreReason(rc)};
}

StoreOutcome SaveSettingsChecked(const AppSettings& settings, const AppSettings& shown) {
    const auto texts = [](const AppSettings& s) {
        QStringList t;
        ForEachAppSetting(s, [&](const char*, const auto& field) { t << StoredText::From(field); });
        return t;
    };
    return Checked(
        RootKey(), [&] { SaveChangedSettings(settings, shown); },
        [&] {
            const auto back = LoadSettings();
            if (!back)
                return false;
            const QStringList wanted = texts(settings), before = texts(shown), now = texts(*back);
            for (qsizetype i = 0; i < wanted.size(); ++i) {
                if (wanted[i] != before[i] && now[i] != wanted[i])
                    return false;
            }
            return true;
        });
}

StoreOutcome ClearStoredActiveProfile() {
    const QString name = QStringLiteral("ActiveProfile");
    // The read-back uses "(missing)" as its fallback, so an absent value is not taken for the
    // empty one.
    return Checked(
        RootKey(), [&] { SaveRegValue(RootKey(), name, QString(), REG_SZ); },
        [&] { return GetRegValue(RootKey(), name, QStringLiteral("(missing)")).isEmpty(); });
}
