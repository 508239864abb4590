/*
 * Reads a whole number digit by digit and gives no value for empty text, a lone sign or any other
 * character.
 */
#include "options/WholeNumber.h"

#include "settings/FixedText.h"

std::optional<int64_t> ParseWholeNumber(const QString& text) {
    const QString t = TrimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // Tested before the multiplication, so that value * 10 plus a digit of up to 9 cannot
        // overflow.
        if (value > (INT64_MAX - 9) / 10)
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return negative ? -value : value;
}
