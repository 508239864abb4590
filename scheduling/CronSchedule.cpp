#include "scheduling/CronSchedule.h"

#include "scheduling/SchedulerError.h"
#include "scheduling/ShellQuote.h"
#include "scheduling/TaskCommand.h"
#include "scheduling/TriggerCalendar.h"

namespace {

[[noreturn]] void NotWithCron(const QString& what) {
    throw SchedulerError(SchedulerErrors::kNotSupported, QStringLiteral("cron cannot ") + what);
}

[[noreturn]] void Invalid(const QString& what) {
    throw SchedulerError(SchedulerErrors::kInvalidArgument, what);
}

// Bit i stands for the value i + first, which lets one helper serve fields that count from 0 and
// from 1. Mask 10 (bits 1 and 3) gives "1,3" with first 0 and "2,4" with first 1. A mask of 0
// gives an empty text and would leave the crontab line a field short, so CheckTriggerForCron has
// to refuse it beforehand.
QString BitList(uint32_t mask, int count, int first) {
    QStringList items;
    for (int i = 0; i < count; ++i) {
        if (mask & (1u << i))
            items << QString::number(i + first);
    }
    return items.join(QLatin1Char(','));
}

// Shell quoting cannot help with these characters, because cron splits its table into lines before
// a shell sees the command.
bool HasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
           text.contains(QChar(0));
}

void CheckLine(const QString& what, const QString& text) {
    if (HasLineBreak(text))
        Invalid(what + QStringLiteral(" holds a line break, which a crontab line cannot carry"));
}

}  // namespace

void CheckTriggerForCron(const TaskTriggerRecord& t) {
    switch (t.TriggerType) {
        case kTriggerOnIdle:
            NotWithCron(QStringLiteral("start a task when the computer is idle"));
        case kTriggerAtLogon:
            NotWithCron(QStringLiteral("start a task at logon"));
        case kTriggerOnce:
        case kTriggerDaily:
        case kTriggerWeekly:
        case kTriggerMonthlyDate:
        case kTriggerMonthlyDow:
        case kTriggerAtSystemStart:
            break;
        default:
            Invalid(QStringLiteral("Unknown trigger type %1").arg(t.TriggerType));
    }
    if (t.MinutesInterval != 0)
        NotWithCron(QStringLiteral("repeat a task within its day"));
    if (t.RandomMinutesInterval != 0)
        NotWithCron(QStringLiteral("delay a task by a random time"));
    if (t.Flags & kTriggerKillAtDurationEnd)
        NotWithCron(QStringLiteral("end a task at the end of a duration"));
    if (!t.Begin().isValid())
        Invalid(QStringLiteral("The trigger has no valid begin day"));
    if (!t.Start().isValid())
        Invalid(QStringLiteral("The trigger has no valid start time"));
    // The end day counts only under its flag. An end equal to the begin day passes and makes a
    // trigger of one day.
    if (t.Flags & kTriggerHasEndDate) {
        if (!t.End().isValid())
            Invalid(QStringLiteral("The trigger has no valid end day"));
        if (t.End() < t.Begin())
            Invalid(QStringLiteral("The trigger ends before it begins"));
    }
    const bool weekdays = t.TriggerType == kTriggerWeekly || t.TriggerType == kTriggerMonthlyDow;
    const bool months = t.TriggerType == kTriggerMonthlyDate || t.TriggerType == kTriggerMonthlyDow;
    if (t.TriggerType == kTriggerDaily && t.DaysInterval == 0)
        Invalid(QStringLiteral("A daily trigger needs an interval of at least one day"));
    if (t.TriggerType == kTriggerWeekly && t.WeeksInterval == 0)
        Invalid(QStringLiteral("A weekly trigger needs an interval of at least one week"));
    // Two tests are needed: the first refuses a mask without a valid day, the second one that has
    // stray bits beside valid days.
    if (weekdays && ((t.DaysOfTheWeek & kAllWeekdays) == 0 || (t.DaysOfTheWeek & ~kAllWeekdays)))
        Invalid(QStringLiteral("The trigger needs days of the week, and only those"));
    if (t.TriggerType == kTriggerMonthlyDate &&
        ((t.Days & kAllMonthDays) == 0 || (t.Days & ~kAllMonthDays)))
        Invalid(QStringLiteral("The trigger needs days of the month, from 1 to 31"));
    if (months && ((t.Months & kAllMonths) == 0 || (t.Months & ~kAllMonths)))
        Invalid(QStringLiteral("The trigger needs months, from January to December"));
    if (t.TriggerType == kTriggerMonthlyDow &&
        (t.WhichWeek < kFirstWeek || t.WhichWeek > kLastWeek))
        Invalid(QStringLiteral("The week of the month must be 1 to 4 or 5 for the last"));
}

std::optional<QString> CronTimeFields(const TaskTriggerRecord& t, const QDateTime& now) {
    CheckTriggerForCron(t);
    if (t.Flags & kTriggerDisabled)
        return std::nullopt;
    if ((t.Flags & kTriggerHasEndDate) && t.End() < now.date())
        return std::nullopt;
    const QString time = QStringLiteral("%1 %2").arg(t.StartMinute).arg(t.StartHour);
    switch (t.TriggerType) {
        case kTriggerOnce:
            if (LocalStartTime(t.Begin(), t.Start()) <= now)
                return std::nullopt;
            return time + QStringLiteral(" %1 %2 *").arg(t.BeginDay).arg(t.BeginMonth);
        case kTriggerDaily:
            return time + QStringLiteral(" * * *");
        case kTriggerWeekly:
            return time + QStringLiteral(" * * ") + BitList(t.DaysOfTheWeek, 7, 0);
        case kTriggerMonthlyDate:
            return time + QLatin1Char(' ') + BitList(t.Days, 31, 1) + QLatin1Char(' ') +
                   BitList(t.Months, 12, 1) + QStringLiteral(" *");
        case kTriggerMonthlyDow:
            return time + QStringLiteral(" * ") + BitList(t.Months, 12, 1) + QLatin1Char(' ') +
                   BitList(t.DaysOfTheWeek, 7, 0);
        case kTriggerAtSystemStart:
            return QStringLiteral("@reboot");
        default:
            return std::nullopt;  // refused by the check above
    }
}

// The leading # makes the line a comment to cron. ReplaceCrontabBlock finds a block by comparing
// whole rows, so a change to this wording would leave blocks already in a crontab unfound.
QString CronBeginMarker(const QString& taskName, const QString& tasksFolder) {
    return QStringLiteral("# >>> kavelin task ") + ShellQuote(taskName) + QStringLiteral(" in ") +
           ShellQuote(tasksFolder);
}

QString CronEndMarker(const QString& taskName, const QString& tasksFolder) {
    return QStringLiteral("# <<< kavelin task ") + ShellQuote(taskName) + QStringLiteral(" in ") +
           ShellQuote(tasksFolder);
}

QStringList TaskCrontabLines(const QString& taskName, const TaskDefinition& d,
                             const QDateTime& now) {
    QStringList lines;
    // This runs ahead of the disabled test, so a disabled task with a trigger cron cannot serve is
    // refused too.
    for (int i = 0; i < d.Triggers.size(); ++i)
        CheckTriggerForCron(d.Triggers[i]);
    if (d.Flags & kTaskDisabled)
        return lines;
    for (int i = 0; i < d.Triggers.size(); ++i) {
        const std::optional<QString> fields = CronTimeFields(d.Triggers[i], now);
        if (!fields)
            continue;
        // The number passed is the trigger's place in the full list, counted from 1. Skipped
        // triggers keep theirs: with the first of three disabled, the lines carry 2 and 3.
        const TaskCommand c = BuildTaskCommand(taskName, d, i + 1);
        QStringList words;
        if (!c.workingDirectory.isEmpty()) {
            CheckLine(QStringLiteral("The working directory"), c.workingDirectory);
            // With && the program does not start when the directory cannot be entered.
            words << QStringLiteral("cd") << ShellQuote(c.workingDirectory) << QStringLiteral("&&");
        }
        for (const auto& [name, value] : c.environment) {
            CheckLine(name, value);
            // Only the value is quoted, since the shell would not take a quoted name as an
            // assignment. Standing right before the program, the assignments apply to that program
            // alone.
            words << name + QLatin1Char('=') + ShellQuote(value);
        }
        CheckLine(QStringLiteral("The application name"), c.program);
        if (c.program.isEmpty())
            Invalid(QStringLiteral("The task has no application"));
        words << ShellQuote(c.program);
        for (const QString& a : c.arguments) {
            CheckLine(QStringLiteral("The parameters"), a);
            words << ShellQuote(a);
        }
        // The escape goes over the finished, quoted command because cron acts on a percent sign
        // before the shell runs, even inside quotes. The time fields stay outside it.
        lines << *fields + QLatin1Char(' ') + CronEscape(words.join(QLatin1Char(' ')));
    }
    return lines;
}
