// Which days a trigger starts a task on, its next start, its text, and the
// trigger words of --task-add.
#include <gtest/gtest.h>

#include "scheduling/TriggerCalendar.h"
#include "scheduling/TriggerText.h"
#include "scheduling/TriggerWords.h"

namespace {

// Tuesday 22 December 2026, 14:35.
TaskTriggerRecord Record(int32_t type) {
    TaskTriggerRecord t = NewTriggerRecord(QDateTime(QDate(2026, 12, 22), QTime(14, 35)));
    t.TriggerType = type;
    return t;
}

// Gives offsets from `from`, not days of the month: 0 is `from` itself, and `days` is the length
// of the window, so the last offset possible is days - 1.
QList<int> FiringDays(const TaskTriggerRecord& t, const QDate& from, int days) {
    QList<int> offsets;
    for (int i = 0; i < days; ++i) {
        if (TriggerFiresOn(t, from.addDays(i)))
            offsets << i;
    }
    return offsets;
}

TEST(TriggerCalendar, IntervalsAndRangesThatCronCannotExpress) {
    const QDate begin(2026, 12, 22);
    TaskTriggerRecord every3 = Record(kTriggerDaily);
    every3.DaysInterval = 3;
    // The window opens on 20 December, so offset 2 is the begin day, the 22nd, and 5, 8 and 11 are
    // the 25th, 28th and 31st. The interval counts from the begin day, not from the start of the
    // window.
    EXPECT_EQ(FiringDays(every3, begin.addDays(-2), 12), (QList<int>{2, 5, 8, 11}))
        << "not before its begin day, then every third day";

    TaskTriggerRecord fortnight = Record(kTriggerWeekly);
    fortnight.WeeksInterval = 2;
    fortnight.DaysOfTheWeek = 0x02 | 0x01;  // Monday and Sunday
    // From Monday 21 Dec: the begin week holds Sunday 27 only (21 is before
    // the begin day); the next is the week of Monday 4 January.
    EXPECT_EQ(FiringDays(fortnight, QDate(2026, 12, 21), 28), (QList<int>{6, 14, 20}));

    TaskTriggerRecord lastFriday = Record(kTriggerMonthlyDow);
    lastFriday.WhichWeek = kLastWeek;
    // Bit 0 is Sunday, so 0x20, bit 5, is Friday.
    lastFriday.DaysOfTheWeek = 0x20;
    lastFriday.Months = kAllMonths;
    EXPECT_EQ(FiringDays(lastFriday, QDate(2026, 12, 22), 40), (QList<int>{3, 38}))
        << "25 December and 29 January";
    // The copy keeps all months set. The next first Monday, 1 February, is offset 41 and so just
    // outside the 40 days.
    TaskTriggerRecord firstMonday = lastFriday;
    firstMonday.WhichWeek = kFirstWeek;
    firstMonday.DaysOfTheWeek = 0x02;
    EXPECT_EQ(FiringDays(firstMonday, QDate(2026, 12, 22), 40), (QList<int>{13})) << "4 January";

    TaskTriggerRecord ends = Record(kTriggerDaily);
    ends.Flags = kTriggerHasEndDate;
    ends.EndYear = 2026;
    ends.EndMonth = 12;
    ends.EndDay = 24;
    // The end day itself still counts: the 22nd, 23rd and 24th fire and the 25th does not.
    EXPECT_EQ(FiringDays(ends, begin, 5), (QList<int>{0, 1, 2}));

    TaskTriggerRecord once = Record(kTriggerOnce);
    // The 800 days reach from 400 before the begin day to 399 after it, so they hold 22 December
    // of 2025 and 2027 as well.
    EXPECT_EQ(FiringDays(once, begin.addDays(-400), 800), (QList<int>{400}))
        << "the same date a year later is no start";

    TaskTriggerRecord idle = Record(kTriggerOnIdle);
    EXPECT_TRUE(FiringDays(idle, begin, 10).isEmpty());
}

TEST(TriggerCalendar, NextStart) {
    const QDateTime morning(QDate(2026, 12, 22), QTime(9, 0));
    const QDateTime evening(QDate(2026, 12, 22), QTime(20, 0));
    TaskTriggerRecord daily = Record(kTriggerDaily);
    // At 9:00 the 14:35 start of the same day is still to come; at 20:00 it has passed and the
    // next firing day is taken, one day later or, with an interval of 7, a week later.
    EXPECT_EQ(NextTriggerTime(daily, morning), QDateTime(QDate(2026, 12, 22), QTime(14, 35)));
    EXPECT_EQ(NextTriggerTime(daily, evening), QDateTime(QDate(2026, 12, 23), QTime(14, 35)));
    daily.DaysInterval = 7;
    EXPECT_EQ(NextTriggerTime(daily, evening), QDateTime(QDate(2026, 12, 29), QTime(14, 35)));
    EXPECT_EQ(NextTriggerTime(daily, QDateTime(QDate(2026, 12, 22), QTime(14, 35))),
              QDateTime(QDate(2026, 12, 29), QTime(14, 35)))
        << "a start at that very minute is not after it";

    TaskTriggerRecord leap = Record(kTriggerMonthlyDate);
    // Day n is bit n - 1, so bit 28 is the 29th, and month bit 0x002 is February. 2027 has no such
    // day, so the search has to go past a whole year to reach 2028.
    leap.Days = 1u << 28;
    leap.Months = 0x002;
    EXPECT_EQ(NextTriggerTime(leap, morning), QDateTime(QDate(2028, 2, 29), QTime(14, 35)));

    TaskTriggerRecord once = Record(kTriggerOnce);
    EXPECT_EQ(NextTriggerTime(once, morning), QDateTime(QDate(2026, 12, 22), QTime(14, 35)));
    // A once trigger has a single start, so after it the result is an invalid QDateTime, as for
    // disabled triggers and those without a time.
    EXPECT_FALSE(NextTriggerTime(once, evening).isValid());
    daily.Flags = kTriggerDisabled;
    EXPECT_FALSE(NextTriggerTime(daily, morning).isValid());
    EXPECT_FALSE(NextTriggerTime(Record(kTriggerAtSystemStart), morning).isValid());
    TaskTriggerRecord never = Record(kTriggerMonthlyDate);
    // Bit 30 is the 31st. The search must give up with an invalid time here, not run on for a date
    // that does not exist.
    never.Days = 1u << 30;
    never.Months = 0x002;  // 31 February
    EXPECT_FALSE(NextTriggerTime(never, morning).isValid());
}

TEST(TriggerText, SaysWhenInWords) {
    TaskTriggerRecord daily = Record(kTriggerDaily);
    EXPECT_EQ(TriggerText(daily), "At 14:35 every day, starting 2026-12-22");
    daily.DaysInterval = 3;
    // The two flags are independent: one adds the "until" part, the other the "(disabled)" at the
    // end.
    daily.Flags = kTriggerHasEndDate | kTriggerDisabled;
    daily.EndYear = 2027;
    daily.EndMonth = 1;
    daily.EndDay = 31;
    EXPECT_EQ(TriggerText(daily),
              "At 14:35 every 3 days, starting 2026-12-22, until 2027-01-31 (disabled)");
    TaskTriggerRecord weekly = Record(kTriggerWeekly);
    // The text lists weekdays from Monday, not in bit order, so Sunday, the lowest bit, comes
    // last.
    weekly.DaysOfTheWeek = 0x01 | 0x02 | 0x20;
    weekly.WeeksInterval = 2;
    EXPECT_EQ(TriggerText(weekly),
              "At 14:35 every Mon, Fri, Sun of every 2 weeks, starting 2026-12-22");
    TaskTriggerRecord monthly = Record(kTriggerMonthlyDate);
    // Bits 0 and 14 are days 1 and 15; month bits 0x001 and 0x040 are January and July.
    monthly.Days = 1 | (1u << 14);
    monthly.Months = 0x001 | 0x040;
    EXPECT_EQ(TriggerText(monthly), "At 14:35 on days 1, 15 of Jan, Jul, starting 2026-12-22");
    TaskTriggerRecord dow = Record(kTriggerMonthlyDow);
    // Months stays as NewTriggerRecord set it, which the text gives as "every month".
    dow.WhichWeek = kLastWeek;
    dow.DaysOfTheWeek = 0x20;
    EXPECT_EQ(TriggerText(dow), "At 14:35 on the last Fri of every month, starting 2026-12-22");
    EXPECT_EQ(TriggerText(Record(kTriggerOnce)), "At 14:35 on 2026-12-22");
    EXPECT_EQ(TriggerText(Record(kTriggerAtSystemStart)), "At system start");
    EXPECT_EQ(TriggerText(Record(kTriggerOnIdle)), "When the computer is idle");
    EXPECT_EQ(TriggerText(Record(kTriggerAtLogon)), "At logon");
}

TEST(TriggerWords, EveryFormAndEveryRefusal) {
    const QDateTime now(QDate(2026, 12, 22), QTime(10, 0));
    QList<TaskTriggerRecord> t;
    QString error;
    // Six triggers stand in one list with no separator, so the parser has to see from the next
    // word whether an "every N" part follows or a new trigger begins. Weekday names may be in
    // either case and an hour may have one digit.
    ASSERT_TRUE(ParseTriggerWords(
        {"once", "2026-12-22T10:01", "daily", "8:05", "every", "3", "days", "weekly", "MON,wed,fri",
         "23:59", "every", "2", "weeks", "monthly", "1,15,31", "06:00", "reboot", "daily", "12:00"},
        now, &t, &error))
        << error.toStdString();
    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(t.size(), 6);
    EXPECT_EQ(TriggerText(t[0]), "At 10:01 on 2026-12-22");
    EXPECT_EQ(TriggerText(t[1]), "At 08:05 every 3 days, starting 2026-12-22");
    EXPECT_EQ(TriggerText(t[2]),
              "At 23:59 every Mon, Wed, Fri of every 2 weeks, starting 2026-12-22");
    EXPECT_EQ(TriggerText(t[3]), "At 06:00 on days 1, 15, 31 of every month, starting 2026-12-22");
    EXPECT_EQ(t[4].TriggerType, kTriggerAtSystemStart);
    // Without an "every" part the interval is one day.
    EXPECT_EQ(t[5].DaysInterval, 1);

    // Each row pairs words with a fragment of the message expected. The once row names exactly
    // `now`, so a start must be strictly later. A daily trigger takes days but not weeks, one
    // wrong weekday spoils the whole list, and 0 and 32 lie just outside the days of a month.
    const struct {
        QStringList words;
        const char* said;
    } refused[] = {
        {{}, "at least one trigger"},
        {{"idle"}, "cron cannot start a task when the computer is idle"},
        {{"logon"}, "cron cannot start a task at logon"},
        {{"hourly", "10:00"}, "is no trigger"},
        {{"once", "2026-12-22T10:00"}, "not in the future"},
        {{"once", "tomorrow"}, "no date and time"},
        {{"daily", "25:00"}, "no time of day"},
        {{"daily"}, "no time of day"},
        {{"daily", "10:00", "every", "0", "days"}, "every N days"},
        {{"daily", "10:00", "every", "2", "weeks"}, "every N days"},
        {{"weekly", "mon,funday", "10:00"}, "no list of weekdays"},
        {{"monthly", "0,32", "10:00"}, "no list of days"},
    };
    for (const auto& r : refused) {
        // Cleared so that the message of an earlier row cannot satisfy this one.
        error.clear();
        EXPECT_FALSE(ParseTriggerWords(r.words, now, &t, &error))
            << r.words.join(' ').toStdString();
        EXPECT_TRUE(error.contains(r.said)) << error.toStdString();
    }
}

}  // namespace
