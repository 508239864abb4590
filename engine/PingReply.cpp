/*
 * Splits a one-line ping reply into display columns and words the times that lie below what the
 * timer can resolve. SplitPingReply first settles the cases with nothing to split, then takes the
 * fields by position. It shares the resolution limit with ResolutionText, so both must change
 * together.
 */
#include "engine/PingReply.h"

#include <QStringList>

namespace {

const QString kNA = QStringLiteral("NA");

// The leading decimal number of a text (blanks before it allowed), 0 when
// there is none, like a basic "value of" conversion.
int64_t LeadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        // Digits are dropped once the value has reached 2^40, so a long run of them cannot
        // overflow; the loop still steps past them.
        if (value < (int64_t{1} << 40))
            value = value * 10 + (text.at(i).unicode() - '0');
        ++i;
    }
    return negative ? -value : value;
}

}  // namespace

QString ResolutionText(int64_t value, int timerResolution) {
    // With a resolution of 16 the limit is 15: a value of 14 gives "< 16 ms", and 15 gives "15
    // ms".
    if (value < static_cast<int64_t>(timerResolution) - 1) {
        return QStringLiteral("< ") + QString::number(timerResolution) + QStringLiteral(" ms");
    }
    return QString::number(value) + QStringLiteral(" ms");
}

PingColumns SplitPingReply(const QString& reply, bool showPingStatistics, int timerResolution) {
    if (!showPingStatistics)
        return {kNA, kNA, kNA, kNA};
    const QString separator = QStringLiteral(", ");
    // A text without the separator is taken as a failure message and goes whole into the address
    // column.
    if (!reply.contains(separator))
        return {reply, kNA, kNA, kNA};

    const QStringList parts = reply.split(separator);
    // A reply with fewer than four parts leaves the missing columns empty.
    auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    PingColumns columns;
    columns.address = part(0).remove(QLatin1Char(','));
    columns.bytes = part(1);
    columns.ttl = part(3);
    const QString time = part(2);
    if (parts.size() < 3) {
        // Tested before the number, because LeadingNumber reads 0 from an empty text or from NA,
        // which a coarse timer would turn into a "< N ms" time.
        columns.time = QString();
    } else if (time == kNA) {
        columns.time = kNA;
    } else if (LeadingNumber(time) < static_cast<int64_t>(timerResolution) - 1) {
        columns.time = ResolutionText(LeadingNumber(time), timerResolution);
    } else {
        // Keeps the field as it came instead of the parsed number.
        columns.time = time + QStringLiteral(" ms");
    }
    return columns;
}
