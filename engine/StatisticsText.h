#pragma once

#include <cstdint>

#include <QString>

// Texts of the statistics labels.
QString MsText(int32_t value);      // "40 ms"
QString AverageText(double value);  // pattern "#####0.0#" + " ms": "12.0 ms", "0.67 ms"
// The same for the average sum / count, rounded exactly (count > 0).
QString AverageText(int64_t sum, int64_t count);
// A microsecond figure in milliseconds with three decimals: "0.412 ms".
QString MicrosecondsAsMsText(int64_t us);
