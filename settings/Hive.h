#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "settings/RegTypes.h"

// The per-user hive that takes the registry's place: one SQLite database,
// ConfigFolder() + "/registry.db", shared by every process of the user.
// Keys form a tree below HKEY_CURRENT_USER; key and value names compare
// without regard to case and keep the spelling they were created with.
// Paths are backslash-separated and relative to the given key; a single
// trailing backslash is allowed. Every write is one transaction, so other
// processes see it whole or not at all; a busy database is waited for.
//
// Results are registry codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_NO_MORE_ITEMS, and other non-zero codes for other failures.
class Hive {
  public:
    static int32_t CreateKey(HKEY parent, const QString& subKey, HKEY* result);
    static int32_t OpenKey(HKEY parent, const QString& subKey, HKEY* result);
    static int32_t CloseKey(HKEY key);
    static int32_t SetValue(HKEY key, const QString& name, const RegData& data);
    static int32_t QueryValue(HKEY key, const QString& name, RegData* data);
    static int32_t DeleteValue(HKEY key, const QString& name);
    // Subkey number `index` in name order without regard to case. A name that
    // needs more than bufferChars characters (with its terminator) gives
    // ERROR_MORE_DATA.
    static int32_t EnumKey(HKEY key, int32_t index, int32_t bufferChars, QString* name);
    // All values of a key in the order they were first written.
    static int32_t Values(HKEY key, std::vector<RegValue>* values);
    // Removes the key subKey of parent, which must have no subkeys.
    static int32_t DeleteKey(HKEY parent, const QString& subKey);

    // Runs body as one transaction: its writes are kept when it returns
    // ERROR_SUCCESS and all undone otherwise. Calls may nest.
    static int32_t Transaction(const std::function<int32_t()>& body);
    // Runs body, which only reads, on one consistent state of the hive: a
    // write of another process lands wholly before or wholly after it.
    static int32_t Snapshot(const std::function<int32_t()>& body);

    // From now on, every wait for a hive that another program holds locked
    // ends at the latest `ms` milliseconds from now (an earlier limit stays).
    // For the end of the program after a stop. Safe in a signal handler.
    static void LimitWaits(int ms);

    // The database file the hive uses now.
    static QString FileName();
    // Closes the database; the next call opens it again (and picks up a
    // changed configuration folder).
    static void Close();
};

// What a hive result code means, for messages: "the settings store ... is
// busy ...", "... is read-only ...", or the code. `file` defaults to the
// hive's file name.
QString HiveErrorText(int32_t rc, const QString& file = QString());
