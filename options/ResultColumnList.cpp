/*
 * Converts between the bit field of visible result columns and one check state per column, where
 * list position i stands for bit i.
 */
#include "options/ResultColumnList.h"

QStringList ResultColumnCaptions() {
    return {QStringLiteral("Date"),          QStringLiteral("Time"),
            QStringLiteral("Response Time"), QStringLiteral("Ping Adress"),
            QStringLiteral("Ping Bytes"),    QStringLiteral("Ping Time"),
            QStringLiteral("Ping TTL"),      QStringLiteral("Message Data"),
            QStringLiteral("Persistent"),    QStringLiteral("Program Messages")};
}

QList<bool> ColumnChecks(int16_t visibleResultColumns) {
    QList<bool> checks;
    const int count = int(ResultColumnCaptions().size());
    for (int i = 0; i < count; ++i) {
        // "Ping Adress" is at position 3 and has bit 8, so a field of 9 checks "Date" and "Ping
        // Adress" and nothing else.
        const int bit = 1 << i;
        checks << ((visibleResultColumns & bit) == bit);
    }
    return checks;
}

int16_t ColumnValue(const QList<bool>& checks) {
    int value = 0;
    for (int i = 0; i < checks.size(); ++i) {
        if (checks[i])
            value += 1 << i;
    }
    return int16_t(value);
}
