#pragma once

#include <cstdint>

#include <QList>
#include <QStringList>

// The "Visible result columns" list of the GUI page: one check box per column
// of the result table, in bit order (bit value 1, 2, 4, ... 512).
QStringList ResultColumnCaptions();
// An entry is checked when all its bits are set in the field.
QList<bool> ColumnChecks(int16_t visibleResultColumns);
// The sum of the bit values of the checked entries.
int16_t ColumnValue(const QList<bool>& checks);
