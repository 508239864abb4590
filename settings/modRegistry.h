#pragma once

#include <cstdint>

#include <QString>
#include <QVariant>

#include "settings/RegTypes.h"

// The registry functions every stored setting goes through. Key paths are
// relative to HKEY_CURRENT_USER unless a handle is given. Text crosses this
// interface as UTF-8 in the hive.

// Creates missing keys of sKeyPath and writes the value; failures are silent.
void SaveRegValue(const QString& sKeyPath, const QString& sValueName, const QVariant& vValue,
                  int32_t lType);

// REG_SZ stores vValue as text (Booleans as "True"/"False"), REG_DWORD as a
// 32-bit integer; any other type writes nothing and returns 0.
int32_t SetRegValue(HKEY hKey, const QString& sValueName, int32_t lType, const QVariant& vValue);

// The value as text; sDefault only when the key exists and the value does not.
// A key that cannot be opened gives "" for every value.
QString GetRegValue(const QString& sKeyPath, const QString& sValueName, const QString& sDefault);

// REG_SZ gives a QString, REG_DWORD an int32_t, REG_QWORD a 64-bit integer;
// another type gives -1 and no value.
int32_t QueryRegValue(HKEY hKey, const QString& sValueName, QVariant& vValue);

// Removes sKeyPath below hKey with all its subkeys, depth first. An empty path
// returns 2 and touches nothing.
int32_t DeleteRegKey(HKEY hKey, const QString& sKeyPath);
