#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// What the number boxes of the options dialog take as a number: blanks
// around it, an optional sign and decimal digits; no fraction. Values beyond
// 64 bits are not numbers either.
std::optional<int64_t> ParseWholeNumber(const QString& text);
