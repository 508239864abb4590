#include "settings/AppSettings.h"

#include <QStringList>

#include "settings/AppSettingsFields.h"
#include "settings/Hive.h"
#include "settings/StoredRecord.h"
#include "settings/modRegistry.h"

namespace {

// A function template cannot be passed as an argument; this generic lambda can, and it accepts
// const and mutable records.
const auto kForEach = [](auto& record, auto&& f) { ForEachAppSetting(record, f); };

QString RootKey() {
    return QLatin1String(kRootKey);
}

void CheckVersionSteps() {
    const QString version = GetRegValue(RootKey(), QStringLiteral("Version"), QString());
    const QStringList parts = version.split(QLatin1Char('.'));
    // A part that is missing or not a 16-bit number counts as 0.
    const auto part = [&](int i) -> int64_t {
        if (i >= parts.size())
            return 0;
        return StoredText::ToInteger(parts[i], INT16_MIN, INT16_MAX).value_or(0);
    };
    // No version means a first run. "1.0.7" and a bare "1" both give 1 and 0 and are wiped; "1.2"
    // is kept.
    if (version.isEmpty() || (part(0) == 1 && part(1) == 0)) {
        DeleteRegKey(HKEY_CURRENT_USER, RootKey());
    }
    SaveRegValue(RootKey(), QStringLiteral("Version"), QLatin1String(kVersionText), REG_SZ);
}

}  // namespace

AppSettings NewSettings() {
    return AppSettings{};
}

std::optional<AppSettings> LoadSettings(QString* unreadable) {
    auto loaded = LoadStoredRecord(RootKey(), NewSettings(), kForEach, unreadable);
    if (loaded && (loaded->PortNumber < 0 || loaded->PortNumber > kMaxPortNumber)) {
        if (unreadable)
            *unreadable = UnreadableValue("PortNumber", QString::number(loaded->PortNumber));
        return std::nullopt;
    }
    return loaded;
}

void SaveSettings(const AppSettings& settings) {
    SaveStoredRecord(RootKey(), settings, kForEach);
}

int32_t SaveChangedSettings(const AppSettings& settings, const AppSettings& baseline) {
    return SaveStoredRecordChanges(RootKey(), settings, baseline, kForEach);
}

void CheckVersion() {
    // A current tree needs no write, and so no wait for a hive that another
    // program holds locked.
    if (GetRegValue(RootKey(), QStringLiteral("Version"), QString()) == QLatin1String(kVersionText))
        return;
    // One transaction: two programs starting at once must not wipe each
    // other's fresh tree.
    Hive::Transaction([] {
        CheckVersionSteps();
        return ERROR_SUCCESS;
    });
}
