#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "settings/Hive.h"
#include "settings/StoredText.h"
#include "settings/modRegistry.h"

// "PortNumber (stored as \"70000\")": the value that failed a load, for messages.
inline QString UnreadableValue(const char* name, const QString& text) {
    return QStringLiteral("%1 (stored as \"%2\")").arg(QLatin1String(name), TrimBlanks(text));
}

// Loading and saving a record whose fields are visited by forEach(record, f),
// each field stored as a REG_SZ value of its name below keyPath.

// All or nothing: every field is read with its counterpart in `defaults` as the
// missing-value default; the first text that does not convert fails the load.
// `unreadable` (may be null) then names that value and the text stored.
template <class Record, class ForEach>
std::optional<Record> LoadStoredRecord(const QString& keyPath, const Record& defaults,
                                       ForEach forEach, QString* unreadable = nullptr) {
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
            const QString text = GetRegValue(keyPath, QLatin1String(name), def);
            ok = StoredText::Read(text, &field);
            if (!ok && unreadable)
                *unreadable = UnreadableValue(name, text);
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

// Writes only the fields whose stored text differs from that of `baseline`: what
// the program changed since a load, leaving every other stored value as it is
// (another process may have changed it meanwhile). Nothing changed: no write,
// so a hive that another program holds locked is not waited for. Returns the
// transaction's result.
template <class Record, class ForEach>
int32_t SaveStoredRecordChanges(const QString& keyPath, const Record& record,
                                const Record& baseline, ForEach forEach) {
    QStringList before;
    forEach(baseline, [&](const char*, const auto& field) { before << StoredText::From(field); });
    QList<std::pair<const char*, QString>> changed;
    int i = 0;
    forEach(record, [&](const char* name, const auto& field) {
        const QString text = StoredText::From(field);
        if (text != before[i++])
            changed.append({name, text});
    });
    if (changed.isEmpty())
        return ERROR_SUCCESS;
    return Hive::Transaction([&] {
        for (const auto& [name, text] : changed)
            SaveRegValue(keyPath, QLatin1String(name), text, REG_SZ);
        return ERROR_SUCCESS;
    });
}
