#pragma once

#include <cstdint>

#include <QString>

#include "settings/AppSettings.h"
#include "settings/ProfileSettings.h"

// The writes of the options dialog, each checked: the store's own calls
// report nothing, so each runs in one transaction with a read-back, and a
// write that did not land is undone as a whole and named with its reason.
struct StoreOutcome {
    bool ok = true;
    QString reason;  // why it failed, for a message box

    explicit operator bool() const { return ok; }
};

// SaveProfile under the trimmed name; the record must read back unchanged.
StoreOutcome SaveProfileChecked(const ProfileSettings& record, const QString& name);
// DeleteProfile of the trimmed name; its key must be gone afterwards.
StoreOutcome DeleteProfileChecked(const QString& name);
// The fields of `settings` that differ from `shown` (what the dialog showed
// when it opened), field by field; each must read back as written. Every
// other stored value stays, also one that another process changed meanwhile.
StoreOutcome SaveSettingsChecked(const AppSettings& settings, const AppSettings& shown);
// Writes ActiveProfile as "" to the root key (after the active profile was
// deleted).
StoreOutcome ClearStoredActiveProfile();

// The reason for a hive result code, as said in a message box.
QString StoreReason(int32_t code);
