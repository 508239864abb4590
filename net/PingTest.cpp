/*
 * Turns the texts of a form into one ping. The checks run in the order size, TTL, timeout,
 * library; the first that fails returns its message and ends the call before PingHost().
 */
#include "net/PingTest.h"

#include <limits>

#include "engine/PingLoader.h"
#include "settings/FixedText.h"

std::optional<int16_t> WholeNumber16(const QString& text) {
    const QString number = TrimBlanks(text);
    // The bool becomes an index: 1 behind a sign, else 0. Empty text or a lone "-" has no digit
    // left and is refused.
    qsizetype digits = number.startsWith(QLatin1Char('-')) || number.startsWith(QLatin1Char('+'));
    if (digits >= number.size())
        return std::nullopt;
    for (qsizetype i = digits; i < number.size(); ++i)
        if (number.at(i) < QLatin1Char('0') || number.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    // The value is read as int first so the range can be tested: "32768" parses, but exceeds 32767
    // and gives nullopt.
    const int value = number.toInt(&ok);
    if (!ok || value < std::numeric_limits<int16_t>::min() ||
        value > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(value);
}

QString TestPing(const QString& hostText, const QString& ttlText, const QString& timeoutText,
                 int32_t size) {
    if (size < 0)
        return QStringLiteral("Select a Buffer Size first. No ping was sent.");
    const std::optional<int16_t> ttl = WholeNumber16(ttlText);
    if (!ttl)
        return QStringLiteral("TTL must be a whole number. No ping was sent.");
    const std::optional<int16_t> timeout = WholeNumber16(timeoutText);
    if (!timeout)
        return QStringLiteral("Timeout (s) must be a whole number. No ping was sent.");
    const QString error = PingLibraryError();
    if (!error.isEmpty())
        return QStringLiteral("The ping library %1 cannot be loaded:\n%2")
            .arg(PingLibraryPath(), error);
    return PingHost(TrimBlanks(hostText), size, *ttl, *timeout, 1);
}
