#include "engine/StatisticsText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QLocale>

namespace {

// |value| in hundredths, rounded to the nearest integer with halves to the
// even neighbour. The double is taken as the decimal it stands for (15
// significant digits, all a double holds), so that an average of 0.995 is
// rounded as 0.995 and not as the binary fraction just below it.
bool Hundredths(double value, long long* out) {
    char text[32];
    std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
    // text is "d.dddddddddddddde[+-]xx": 15 digits m and the exponent e.
    long long mantissa = text[0] - '0';
    for (int i = 2; i < 16; ++i)
        mantissa = mantissa * 10 + (text[i] - '0');
    const int exponent = std::atoi(text + 17);
    // |value| * 100 = mantissa * 10^shift.
    const int shift = exponent + 2 - 14;
    if (shift >= 0) {
        if (shift > 3)
            return false;  // beyond what an average of 32-bit values can reach
        for (int i = 0; i < shift; ++i)
            mantissa *= 10;
        *out = mantissa;
        return true;
    }
    if (shift < -15) {
        *out = 0;  // below half a hundredth
        return true;
    }
    long long unit = 1;
    for (int i = 0; i < -shift; ++i)
        unit *= 10;
    long long q = mantissa / unit;
    const long long r = mantissa % unit;
    if (2 * r > unit || (2 * r == unit && q % 2 == 1))
        ++q;
    *out = q;
    return true;
}

// The locale's number pieces, looked up once: the average text is made at
// every point, and the lookups cost more than a put and get together.
struct NumberForm {
    QLocale locale;
    QString negativeSign;
    QString decimalPoint;
    QString digits[10];
};

const NumberForm& Numbers() {
    static const NumberForm form = [] {
        NumberForm f;
        f.locale.setNumberOptions(QLocale::OmitGroupSeparator);
        f.negativeSign = f.locale.negativeSign();
        f.decimalPoint = f.locale.decimalPoint();
        for (int i = 0; i < 10; ++i)
            f.digits[i] = f.locale.toString(i);
        return f;
    }();
    return form;
}

// "#####0.0#": at least one digit before the point, the second decimal only
// when it is not a zero. `hundredths` is the magnitude.
QString HundredthsText(long long hundredths, bool negative) {
    // Over a run the average mostly keeps its text from point to point.
    thread_local long long lastHundredths = -1;
    thread_local bool lastNegative = false;
    thread_local QString lastText;
    if (hundredths == lastHundredths && negative == lastNegative)
        return lastText;
    const NumberForm& n = Numbers();
    const long long whole = hundredths / 100;
    QString text;
    text.reserve(24);
    if (hundredths != 0 && negative)
        text += n.negativeSign;
    text += whole < 10 ? n.digits[whole] : n.locale.toString(whole);
    text += n.decimalPoint;
    text += n.digits[hundredths / 10 % 10];
    if (hundredths % 10 != 0)
        text += n.digits[hundredths % 10];
    text += QStringLiteral(" ms");
    lastHundredths = hundredths;
    lastNegative = negative;
    lastText = text;
    return text;
}

}  // namespace

QString MsText(int32_t value) {
    return QString::number(value) + QStringLiteral(" ms");
}

QString AverageText(double value) {
    const QLocale& locale = Numbers().locale;
    long long hundredths = 0;
    if (!std::isfinite(value) || !Hundredths(value, &hundredths)) {
        QString text = locale.toString(value, 'f', 2);
        if (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        return text + QStringLiteral(" ms");
    }
    return HundredthsText(hundredths, value < 0);
}

QString AverageText(int64_t sum, int64_t count) {
    // Below this the exact quotient and the double's 15 digits round alike:
    // a quotient that is not a tie lies at least 1 / (200 count) from one.
    constexpr int64_t kExactLimit = 1000000000000;
    if (count <= 0 || sum <= -kExactLimit || sum >= kExactLimit)
        return AverageText(count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 0.0);
    // |sum| * 100 / count, rounded to the nearest integer, halves to even.
    const int64_t magnitude = (sum < 0 ? -sum : sum) * 100;
    long long q = magnitude / count;
    const int64_t r = magnitude % count;
    if (2 * r > count || (2 * r == count && q % 2 == 1))
        ++q;
    return HundredthsText(q, sum < 0);
}

QString MicrosecondsAsMsText(int64_t us) {
    // Integer arithmetic: exact for every whole microsecond. The decimal
    // separator is the locale's, as in the average.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const int64_t whole = us / 1000;
    const int64_t part = us % 1000;
    return locale.toString(static_cast<qlonglong>(whole)) + locale.decimalPoint() +
           QStringLiteral("%1 ms").arg(part, 3, 10, QLatin1Char('0'));
}
