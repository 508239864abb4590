#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// "Test Ping" of the profile editor's Network page: one echo with the page's
// values, format 1. Returns the text for the message box: the library's
// result line, or why no echo was sent.
//   hostText: used without leading and trailing blanks.
//   ttlText, timeoutText: whole numbers that fit 16 bits, blanks around allowed.
//   size: the bytes of the selected size entry; negative when none is selected.
QString TestPing(const QString& hostText, const QString& ttlText, const QString& timeoutText,
                 int32_t size);

// A whole decimal number with an optional sign and blanks around it, that fits 16 bits.
std::optional<int16_t> WholeNumber16(const QString& text);
