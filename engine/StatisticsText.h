#pragma once

#include <cstdint>

#include <QString>

// Texts of the statistics labels.
QString MsText(int32_t value);      // "40 ms"
QString AverageText(double value);  // pattern "#####0.0#" + " ms": "12.0 ms", "0.67 ms"
