/*
 * Turns stored text back into integers and Booleans, working on decimal digits rather than
 * floating point. Parse trims blanks, checks the syntax and splits the text into sign, whole
 * digits and fraction digits. ToInteger rounds and range-checks those parts, while ToBoolean only
 * asks whether some digit is not zero. Text that does not fit yields nullopt.
 */
#include "settings/StoredText.h"

namespace StoredText {

namespace {

struct Number {
    bool negative = false;
    QString whole;     // digits before the point, leading zeros removed
    QString fraction;  // digits after the point
};

std::optional<Number> Parse(const QString& text) {
    const QString t = TrimBlanks(text);
    Number n;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        n.negative = t[i] == QLatin1Char('-');
        ++i;
    }
    bool point = false;
    bool digits = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
            (point ? n.fraction : n.whole).append(c);
        } else {
            return std::nullopt;
        }
    }
    // Rejects blank text, a lone sign and a lone point; "5." and ".5" pass with one side empty.
    if (!digits)
        return std::nullopt;
    // Keeps padding from counting towards ToInteger's 12-digit limit; one digit stays, so "000"
    // becomes "0".
    while (n.whole.size() > 1 && n.whole.startsWith(QLatin1Char('0')))
        n.whole.remove(0, 1);
    return n;
}

}  // namespace

std::optional<int64_t> ToInteger(const QString& text, int64_t lo, int64_t hi) {
    const auto n = Parse(text);
    if (!n || n->whole.size() > 12)
        return std::nullopt;  // far beyond 32 bits either way
    int64_t value = n->whole.isEmpty() ? 0 : n->whole.toLongLong();
    if (!n->fraction.isEmpty()) {
        const QChar first = n->fraction[0];
        const bool restZero = n->fraction.mid(1).count(QLatin1Char('0')) == n->fraction.size() - 1;
        // Rounds the magnitude, before the sign is applied: 2.5 stays 2, 3.5 becomes 4, 2.51
        // becomes 3.
        if (first > QLatin1Char('5') || (first == QLatin1Char('5') && !restZero) ||
            (first == QLatin1Char('5') && restZero && value % 2 == 1)) {
            ++value;
        }
    }
    if (n->negative)
        value = -value;
    // Tested after rounding: with hi = 32767, "32767.4" passes but "32767.5" has become 32768 and
    // fails.
    if (value < lo || value > hi)
        return std::nullopt;
    return value;
}

std::optional<bool> ToBoolean(const QString& text) {
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    const auto n = Parse(text);
    if (!n)
        return std::nullopt;
    // Nothing is converted, so length is no limit: "0.00" is false, "-0.1" is true.
    const QString digits = n->whole + n->fraction;
    return digits.count(QLatin1Char('0')) != digits.size();
}

}  // namespace StoredText
