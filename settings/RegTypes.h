#pragma once

#include <algorithm>
#include <cstdint>

#include <QByteArray>
#include <QString>

// Handle of an open key of the per-user hive. The handle is the key's row in
// the hive, so a handle of a key that was deleted meanwhile stays invalid.
struct HKEY {
    int64_t id = 0;
    bool operator==(const HKEY&) const = default;
};

// The hive's top: every key path the program uses is relative to it.
inline constexpr HKEY HKEY_CURRENT_USER{1};

// Value types (the registry's numbering, which the .reg format also uses).
inline constexpr int32_t REG_NONE = 0;
inline constexpr int32_t REG_SZ = 1;
inline constexpr int32_t REG_EXPAND_SZ = 2;
inline constexpr int32_t REG_BINARY = 3;
inline constexpr int32_t REG_DWORD = 4;
inline constexpr int32_t REG_QWORD = 11;

// Result codes of the hive and the registry functions.
inline constexpr int32_t ERROR_SUCCESS = 0;
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr int32_t ERROR_WRITE_PROTECT = 19;  // the hive may only be read
inline constexpr int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr int32_t ERROR_BAD_PATHNAME = 161;
inline constexpr int32_t ERROR_BUSY = 170;
inline constexpr int32_t ERROR_MORE_DATA = 234;
inline constexpr int32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr int32_t ERROR_BADDB = 1009;
inline constexpr int32_t ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr int32_t ERROR_KEY_DELETED = 1018;

// Longest key name, in characters.
inline constexpr int kMaxKeyNameLength = 255;

// One stored value. Text types keep `text`, REG_DWORD and REG_QWORD keep
// `number` (32 and 64 bits), every other type keeps its raw `bytes`.
struct RegData {
    int32_t type = REG_NONE;
    QString text;
    int64_t number = 0;
    QByteArray bytes;

    static RegData Text(const QString& s) { return {REG_SZ, s, 0, {}}; }
    static RegData Dword(int32_t n) { return {REG_DWORD, {}, n, {}}; }
    static RegData Qword(int64_t n) { return {REG_QWORD, {}, n, {}}; }
    static RegData Raw(int32_t type, const QByteArray& b) { return {type, {}, 0, b}; }
    bool operator==(const RegData&) const = default;
};

// The number that up to 8 little-endian bytes hold (raw DWORD and QWORD data).
inline int64_t LittleEndianNumber(const QByteArray& bytes) {
    uint64_t n = 0;
    for (qsizetype i = std::min<qsizetype>(bytes.size(), 8) - 1; i >= 0; --i)
        n = (n << 8) | uint8_t(bytes[i]);
    return int64_t(n);
}

struct RegValue {
    QString name;
    RegData data;
};
