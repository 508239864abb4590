/*
 * Parses words into trigger records, left to right in a single pass. Each round of the loop takes
 * a keyword, starts from a fresh record for `now`, lets the shared cursor consume that keyword's
 * arguments, and runs the cron check before keeping the record. The first failure ends the parse
 * with its message, and the caller's list is replaced only after all words are accepted.
 */
#include "scheduling/TriggerWords.h"

#include "scheduling/CronSchedule.h"
#include "scheduling/SchedulerError.h"

namespace {

const char* const kDayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// A cursor over the words. It keeps a reference to the list and a pointer for the message, so both
// must outlive it.
class Words {
  public:
    Words(const QStringList& words, QString* error) : words_(words), error_(error) {}

    bool AtEnd() const { return i_ >= words_.size(); }
    // Past the end this gives a null string, so a missing argument fails the same checks as a
    // malformed one.
    QString Next() { return AtEnd() ? QString() : words_[i_++]; }
    bool PeekIs(const char* word) const {
        return !AtEnd() && words_[i_].compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool Fail(const QString& text) {
        *error_ = text;
        return false;
    }

    bool Time(TaskTriggerRecord& t) {
        const QString word = Next();
        const QTime time = QTime::fromString(word, QStringLiteral("H:mm"));
        if (!time.isValid())
            return Fail(QStringLiteral("\"%1\" is no time of day (HH:MM)").arg(word));
        t.StartHour = static_cast<uint16_t>(time.hour());
        t.StartMinute = static_cast<uint16_t>(time.minute());
        return true;
    }

    // "every N days" or "every N weeks", when it comes next.
    bool Every(uint16_t* interval, const char* unit) {
        // The clause is optional: without it nothing is consumed and the interval keeps its value,
        // 1 in a new record.
        if (!PeekIs("every"))
            return true;
        Next();
        const QString count = Next();
        const QString named = Next();
        bool ok = false;
        const uint n = count.toUInt(&ok);
        const QString singular = QLatin1String(unit);
        // The upper bound keeps the cast below exact; 65536 would turn into 0.
        if (!ok || n < 1 || n > 0xFFFF ||
            (named.compare(singular, Qt::CaseInsensitive) != 0 &&
             named.compare(singular + QLatin1Char('s'), Qt::CaseInsensitive) != 0))
            return Fail(QStringLiteral("\"every %1 %2\" should be every N %3s (N from 1)")
                            .arg(count, named, singular));
        *interval = static_cast<uint16_t>(n);
        return true;
    }

  private:
    const QStringList& words_;
    QString* error_;
    qsizetype i_ = 0;
};

bool WeekdayMask(const QString& list, uint32_t* mask) {
    *mask = 0;
    // Empty parts are kept by split, so "mon,,wed" and an empty list fail. Repeated names set the
    // same bit again; "mon,wed,fri" gives 2 + 8 + 32 = 42.
    for (const QString& part : list.split(QLatin1Char(','))) {
        const QString day = part.toLower();
        int found = -1;
        for (int i = 0; i < 7; ++i) {
            if (day == QLatin1String(kDayNames[i]))
                found = i;
        }
        if (found < 0)
            return false;
        *mask |= 1u << found;
    }
    return true;
}

bool DayMask(const QString& list, uint32_t* mask) {
    *mask = 0;
    for (const QString& part : list.split(QLatin1Char(','))) {
        bool ok = false;
        const uint day = part.toUInt(&ok);
        // The range check comes before the shift by day - 1, keeping it within 0 to 30.
        if (!ok || day < 1 || day > 31)
            return false;
        *mask |= 1u << (day - 1);
    }
    return true;
}

}  // namespace

bool ParseTriggerWords(const QStringList& list, const QDateTime& now,
                       QList<TaskTriggerRecord>* triggers, QString* error) {
    Words words(list, error);
    QList<TaskTriggerRecord> parsed;
    if (list.isEmpty())
        return words.Fail(QStringLiteral("A task needs at least one trigger"));
    while (!words.AtEnd()) {
        const QString kind = words.Next().toLower();
        TaskTriggerRecord t = NewTriggerRecord(now);
        if (kind == QLatin1String("once")) {
            const QString word = words.Next();
            const QDateTime at = QDateTime::fromString(word, QStringLiteral("yyyy-MM-ddTHH:mm"));
            if (!at.isValid())
                return words.Fail(
                    QStringLiteral("\"%1\" is no date and time (YYYY-MM-DDTHH:MM)").arg(word));
            if (at <= now)
                return words.Fail(QStringLiteral("once %1 is not in the future").arg(word));
            // Built anew from the given moment, so begin date, start time and masks all come from
            // it and not from `now`.
            t = NewTriggerRecord(at);
            t.TriggerType = kTriggerOnce;
        } else if (kind == QLatin1String("daily")) {
            t.TriggerType = kTriggerDaily;
            // Order matters: the time is consumed first, then the optional interval; whichever
            // fails has already set the message.
            if (!words.Time(t) || !words.Every(&t.DaysInterval, "day"))
                return false;
        } else if (kind == QLatin1String("weekly")) {
            t.TriggerType = kTriggerWeekly;
            const QString days = words.Next();
            if (!WeekdayMask(days, &t.DaysOfTheWeek))
                return words.Fail(
                    QStringLiteral("\"%1\" is no list of weekdays (mon,tue,...)").arg(days));
            if (!words.Time(t) || !words.Every(&t.WeeksInterval, "week"))
                return false;
        } else if (kind == QLatin1String("monthly")) {
            t.TriggerType = kTriggerMonthlyDate;
            const QString days = words.Next();
            if (!DayMask(days, &t.Days))
                return words.Fail(QStringLiteral("\"%1\" is no list of days 1 to 31").arg(days));
            t.Months = kAllMonths;
            if (!words.Time(t))
                return false;
        } else if (kind == QLatin1String("reboot")) {
            t.TriggerType = kTriggerAtSystemStart;
        } else if (kind == QLatin1String("idle")) {
            t.TriggerType = kTriggerOnIdle;
        } else if (kind == QLatin1String("logon")) {
            t.TriggerType = kTriggerAtLogon;
        } else {
            return words.Fail(QStringLiteral("\"%1\" is no trigger (once, daily, weekly, "
                                             "monthly or reboot)")
                                  .arg(kind));
        }
        try {
            // Idle and logon parse as words and are left to this check; its SchedulerError becomes
            // the message of an ordinary false.
            CheckTriggerForCron(t);
        } catch (const SchedulerError& e) {
            return words.Fail(e.Description());
        }
        parsed.append(t);
    }
    *triggers = parsed;
    return true;
}
