#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "settings/FixedText.h"

// How record fields become stored texts and back: text fields at full width,
// numbers in decimal, Booleans "True"/"False".
namespace StoredText {

inline QString From(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}
inline QString From(int16_t n) {
    return QString::number(n);
}
inline QString From(int32_t n) {
    return QString::number(n);
}
template <int N>
QString From(const FixedText<N>& t) {
    return t.full();
}

// A decimal number (optional sign, digits, optional fraction) rounded to the
// nearest integer, halves to the even neighbour, if it lies in [lo, hi].
std::optional<int64_t> ToInteger(const QString& text, int64_t lo, int64_t hi);
// "True"/"False" in any letter case, or any number (0 is False).
std::optional<bool> ToBoolean(const QString& text);

inline bool Read(const QString& text, bool* out) {
    auto v = ToBoolean(text);
    if (v)
        *out = *v;
    return v.has_value();
}
inline bool Read(const QString& text, int16_t* out) {
    auto v = ToInteger(text, INT16_MIN, INT16_MAX);
    if (v)
        *out = int16_t(*v);
    return v.has_value();
}
inline bool Read(const QString& text, int32_t* out) {
    auto v = ToInteger(text, INT32_MIN, INT32_MAX);
    if (v)
        *out = int32_t(*v);
    return v.has_value();
}
template <int N>
bool Read(const QString& text, FixedText<N>* out) {
    *out = text;
    return true;
}

}  // namespace StoredText
