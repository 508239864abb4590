/*
 * Turns a trigger record into one English phrase. The switch picks the wording for the trigger
 * type, and the helpers spell out dates and bit masks; the end date and the disabled mark are then
 * appended to what the switch made. Empty masks and invalid dates get a placeholder, so the gap
 * shows in the text.
 */
#include "scheduling/TriggerText.h"

#include <QStringList>

namespace {

// The index is the bit number in the weekday mask, so Sunday must stay first.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeeks[] = {"first", "second", "third", "fourth", "last"};

QString DateText(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("(no date)");
}

// Monday first, as people read a week.
QString Weekdays(uint32_t mask) {
    QStringList names;
    // Runs 1 to 7 so that the modulo brings Sunday, bit 0, in last: mask 3 gives "Mon, Sun".
    for (int i = 1; i <= 7; ++i) {
        if (mask & (1u << (i % 7)))
            names << QLatin1String(kWeekdays[i % 7]);
    }
    return names.isEmpty() ? QStringLiteral("(no day)") : names.join(QStringLiteral(", "));
}

QString Months(uint32_t mask) {
    // Only the bits of kAllMonths are compared, so others set besides them do not prevent the
    // short form.
    if ((mask & kAllMonths) == kAllMonths)
        return QStringLiteral("every month");
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        if (mask & (1u << i))
            names << QLatin1String(kMonths[i]);
    }
    return names.isEmpty() ? QStringLiteral("no month") : names.join(QStringLiteral(", "));
}

QString Days(uint32_t mask) {
    QStringList days;
    // Bit 0 is day 1: mask 0x4001 gives "on days 1, 15".
    for (int i = 0; i < 31; ++i) {
        if (mask & (1u << i))
            days << QString::number(i + 1);
    }
    if (days.isEmpty())
        return QStringLiteral("on no day");
    return (days.size() == 1 ? QStringLiteral("on day ") : QStringLiteral("on days ")) +
           days.join(QStringLiteral(", "));
}

}  // namespace

QString TriggerText(const TaskTriggerRecord& t) {
    const QString at = QStringLiteral("At ") + t.Start().toString(QStringLiteral("HH:mm"));
    const QString starting = QStringLiteral(", starting ") + DateText(t.Begin());
    QString text;
    switch (t.TriggerType) {
        case kTriggerOnce:
            text = at + QStringLiteral(" on ") + DateText(t.Begin());
            break;
        case kTriggerDaily:
            text = at +
                   (t.DaysInterval == 1 ? QStringLiteral(" every day")
                                        : QStringLiteral(" every %1 days").arg(t.DaysInterval)) +
                   starting;
            break;
        case kTriggerWeekly:
            text =
                at + QStringLiteral(" every ") + Weekdays(t.DaysOfTheWeek) +
                (t.WeeksInterval == 1 ? QString()
                                      : QStringLiteral(" of every %1 weeks").arg(t.WeeksInterval)) +
                starting;
            break;
        case kTriggerMonthlyDate:
            text = at + QLatin1Char(' ') + Days(t.Days) + QStringLiteral(" of ") +
                   Months(t.Months) + starting;
            break;
        case kTriggerMonthlyDow: {
            // WhichWeek counts from 1 and the array from 0; a number outside 1 to 5 is printed as
            // it is instead of reading past the array.
            const QString week = t.WhichWeek >= 1 && t.WhichWeek <= 5
                                     ? QLatin1String(kWeeks[t.WhichWeek - 1])
                                     : QStringLiteral("week %1").arg(t.WhichWeek);
            text = at + QStringLiteral(" on the ") + week + QLatin1Char(' ') +
                   Weekdays(t.DaysOfTheWeek) + QStringLiteral(" of ") + Months(t.Months) + starting;
            break;
        }
        case kTriggerOnIdle:
            text = QStringLiteral("When the computer is idle");
            break;
        case kTriggerAtSystemStart:
            text = QStringLiteral("At system start");
            break;
        case kTriggerAtLogon:
            text = QStringLiteral("At logon");
            break;
        default:
            // Returns at once, so an unknown type carries neither an end date nor the disabled
            // mark.
            return QStringLiteral("Unknown trigger type %1").arg(t.TriggerType);
    }
    // A once trigger has a single day, so its end date is not shown. For a daily trigger with
    // interval 3 the whole reads "At 09:05 every 3 days, starting 2026-01-05, until 2026-02-01".
    if ((t.Flags & kTriggerHasEndDate) && t.TriggerType != kTriggerOnce)
        text += QStringLiteral(", until ") + DateText(t.End());
    if (t.Flags & kTriggerDisabled)
        text += QStringLiteral(" (disabled)");
    return text;
}
