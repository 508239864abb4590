#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends `value` in decimal digits, as QString::number and QJsonValue write
// an integer, without the locale machinery: for text built per point.
inline void AppendDecimal(int64_t value, std::string& out) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    // Through the magnitude as unsigned, so that INT64_MIN has one too.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}
