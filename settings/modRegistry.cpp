/*
 * Moves values between QVariant and the hive's typed RegData, and deletes whole key trees.
 * SaveRegValue and GetRegValue take a path below HKEY_CURRENT_USER and open and close the key
 * themselves; they wrap SetRegValue and QueryRegValue, which work on a handle the caller has open
 * and return a result code. Conversion to REG_SZ or REG_DWORD happens before the hive is called,
 * so a number that does not fit is never written.
 */
#include "settings/modRegistry.h"

#include <cmath>
#include <optional>

#include "settings/Hive.h"
#include "settings/StoredText.h"

namespace {

QString ToText(const QVariant& v) {
    // QVariant itself would spell a Boolean "true"; this gives the "True"/"False" that record
    // fields are stored with.
    if (v.typeId() == QMetaType::Bool)
        return StoredText::From(v.toBool());
    return v.toString();
}

std::optional<int32_t> ToDword(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? -1 : 0;  // a Boolean True is all bits set
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = std::nearbyint(v.toDouble());  // halves to even
            // The negated test also rejects NaN, which fails both comparisons and must not reach
            // the cast.
            if (!(d >= INT32_MIN && d <= INT32_MAX))
                return std::nullopt;
            return int32_t(d);
        }
        case QMetaType::QString: {
            auto n = StoredText::ToInteger(v.toString(), INT32_MIN, INT32_MAX);
            if (!n)
                return std::nullopt;
            return int32_t(*n);
        }
        default: {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (!ok || n < INT32_MIN || n > INT32_MAX)
                return std::nullopt;
            return int32_t(n);
        }
    }
}

}  // namespace

void SaveRegValue(const QString& sKeyPath, const QString& sValueName, const QVariant& vValue,
                  int32_t lType) {
    HKEY key;
    if (Hive::CreateKey(HKEY_CURRENT_USER, sKeyPath, &key) != ERROR_SUCCESS)
        return;
    // The result is dropped here; a caller that needs it has to use SetRegValue with its own
    // handle.
    SetRegValue(key, sValueName, lType, vValue);
    Hive::CloseKey(key);
}

int32_t SetRegValue(HKEY hKey, const QString& sValueName, int32_t lType, const QVariant& vValue) {
    if (lType == REG_SZ)
        return Hive::SetValue(hKey, sValueName, RegData::Text(ToText(vValue)));
    if (lType == REG_DWORD) {
        const auto n = ToDword(vValue);
        if (!n)
            return ERROR_INVALID_PARAMETER;
        return Hive::SetValue(hKey, sValueName, RegData::Dword(*n));
    }
    return ERROR_SUCCESS;
}

QString GetRegValue(const QString& sKeyPath, const QString& sValueName, const QString& sDefault) {
    HKEY key;  // stays invalid when the key cannot be opened, so the query fails with 6
    Hive::OpenKey(HKEY_CURRENT_USER, sKeyPath, &key);
    QVariant value;
    const int32_t rc = QueryRegValue(key, sValueName, value);
    Hive::CloseKey(key);
    // Only a missing value gives the default. Other failures, such as a key that did not open,
    // give an empty string, which StoredText refuses for numbers and Booleans.
    if (rc == ERROR_FILE_NOT_FOUND)
        return sDefault;
    return value.isValid() ? value.toString() : QString();
}

int32_t QueryRegValue(HKEY hKey, const QString& sValueName, QVariant& vValue) {
    RegData data;
    const int32_t rc = Hive::QueryValue(hKey, sValueName, &data);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (data.type == REG_SZ) {
        vValue = data.text;
    } else if (data.type == REG_DWORD) {
        vValue = int32_t(data.number);
    } else if (data.type == REG_QWORD) {
        vValue = qlonglong(data.number);
    } else {
        // Differs from ERROR_FILE_NOT_FOUND and leaves vValue unset, so GetRegValue returns an
        // empty string for such a type, not the default.
        return -1;
    }
    return ERROR_SUCCESS;
}

// Deletes depth first: subkeys go by recursion, then the key itself once none is left. A failure
// stops the walk, and nothing here restores subkeys already deleted.
int32_t DeleteRegKey(HKEY hKey, const QString& sKeyPath) {
    if (sKeyPath.isEmpty())
        return ERROR_FILE_NOT_FOUND;
    HKEY key;
    int32_t rc = Hive::OpenKey(hKey, sKeyPath, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Subkey 0 every time: each pass removes the one it found.
    while (true) {
        QString sub;
        rc = Hive::EnumKey(key, 0, 256, &sub);
        if (rc == ERROR_NO_MORE_ITEMS) {
            rc = Hive::DeleteKey(hKey, sKeyPath);
            break;
        }
        if (rc != ERROR_SUCCESS)
            break;
        rc = DeleteRegKey(key, sub);
        // Without this exit, a subkey that cannot be deleted would be found at index 0 again and
        // the loop would not end.
        if (rc != ERROR_SUCCESS)
            break;
    }
    Hive::CloseKey(key);
    return rc;
}
