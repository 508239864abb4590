#pragma once

#include <cstdint>

#include <QColor>

// Stored colours are 0x00BBGGRR: red in the lowest byte.
inline QColor ToQColor(int32_t bgr) {
    const auto v = static_cast<uint32_t>(bgr);
    return QColor(int(v & 0xFFu), int((v >> 8) & 0xFFu), int((v >> 16) & 0xFFu));
}

inline int32_t ToBgr(const QColor& color) {
    return int32_t(uint32_t(color.red()) | uint32_t(color.green()) << 8 |
                   uint32_t(color.blue()) << 16);
}
