#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "settings/Hive.h"
#include "settings/StoredText.h"
#include "settings/modRegistry.h"

// Loading and saving a record whose fields are visited by forEach(record, f),
// each field stored as a REG_SZ value of its name below keyPath.

// All or nothing: every field is read with its counterpart in `defaults` as the
// missing-value default; the first text that does not convert fails the load.
template <class Record, class ForEach>
std::optional<Record> LoadStoredRecord(const QString& keyPath, const Record& defaults,
                                       ForEach forEach) {
    Record record = defaults;
    Record fallback = defaults;
    bool ok = true;
    QStringList defaultTexts;
    forEach(fallback,
            [&](const char*, const auto& field) { defaultTexts << StoredText::From(field); });
    bool read = false;
    const auto readAll = [&] {
        int i = 0;
        forEach(record, [&](const char* name, auto& field) {
            const QString& def = defaultTexts[i++];
            if (!ok)
                return;
            ok = StoredText::Read(GetRegValue(keyPath, QLatin1String(name), def), &field);
        });
        read = true;
        return ERROR_SUCCESS;
    };
    // One snapshot, so that a record saved meanwhile is read whole or not at
    // all. Without a hive to take it from, the reads give "" and fail.
    Hive::Snapshot(readAll);
    if (!read)
        readAll();
    if (!ok)
        return std::nullopt;
    return record;
}

// One transaction, so that no reader sees half a record; each value's own
// write still succeeds or fails alone, as the callers expect.
template <class Record, class ForEach>
void SaveStoredRecord(const QString& keyPath, const Record& record, ForEach forEach) {
    Hive::Transaction([&] {
        forEach(record, [&](const char* name, const auto& field) {
            SaveRegValue(keyPath, QLatin1String(name), StoredText::From(field), REG_SZ);
        });
        return ERROR_SUCCESS;
    });
}
