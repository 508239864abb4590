/*
 * Turns the task options of the command line into calls on the schedule and its tasks.
 * HandleTaskOptions checks the words, builds a Schedule over a TaskService and refreshes it, then
 * hands over to the function or task method that does the work. Refresh has to come before the
 * lookups, which search the schedule's list; a task file that did not open is found through the
 * schedule's problems instead. Scheduler failures travel as SchedulerError and are turned into a
 * message and status 1 by Fail.
 */
#include "app/TaskOptions.h"

#include "scheduling/Schedule.h"
#include "scheduling/SchedulerError.h"
#include "scheduling/TaskParameters.h"
#include "scheduling/TaskRunControl.h"
#include "scheduling/TaskService.h"
#include "scheduling/TriggerWords.h"
#include "settings/AppSettings.h"
#include "settings/ForeignText.h"
#include "settings/Paths.h"
#include "settings/ProfileStore.h"

namespace {

// Adds no newline, so callers bring their own. The flush after each text keeps it in order with
// what goes to the other stream.
void Print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Hands back the status so that a caller can report and leave in one return statement.
int Fail(FILE* err, const QString& text) {
    PrintProblemLine(err, text);
    return 1;
}

// Copies a parsed record into a trigger of a task. The interval, day and month fields are copied
// just for the types that use them; any other type gets only the four common values.
void SetTrigger(Trigger& t, const TaskTriggerRecord& r) {
    t.setTriggerType(r.TriggerType);
    t.setBeginDay(r.Begin());
    t.setStartTime(r.Start());
    t.setFlags(r.Flags);
    switch (r.TriggerType) {
        case kTriggerDaily:
            t.setDaysInterval(r.DaysInterval);
            break;
        case kTriggerWeekly:
            t.setWeeksInterval(r.WeeksInterval);
            t.setDaysOfTheWeek(r.DaysOfTheWeek);
            break;
        case kTriggerMonthlyDate:
            t.setDay(r.Days);
            t.setMonths(r.Months);
            break;
        default:
            break;
    }
}

// "enabled" only while cron holds every line the task needs; without them
// no run will come, and there is no next run time either.
QString ListLine(Job& job) {
    const bool disabled = job.Flags() & kTaskDisabled;
    // Disabled wins over missing cron lines: a disabled task is not expected to have a next run
    // from cron, so the check is left out for it.
    const bool unscheduled = !disabled && job.CronLinesMissing();
    QStringList fields = {
        job.Name(), ProfileOfParameters(job.CommandLine()),
        disabled      ? QStringLiteral("disabled")
        : unscheduled ? QStringLiteral("not scheduled")
                      : QStringLiteral("enabled"),
        QStringLiteral("next ") + NextRunText(unscheduled ? ZeroDate() : job.NextRunTime()),
        QStringLiteral("last ") + LastRunText(job.LastRunTime())};
    // Each trigger adds a field after the five fixed ones, so a task with two triggers gives seven
    // fields, parted by tabs.
    for (auto& t : job.TriggerList())
        fields << t->Text();
    return fields.join(QLatin1Char('\t'));
}

int List(Schedule& schedule, FILE* out, FILE* err) {
    try {
        for (auto& entry : schedule)
            Print(out, ListLine(*entry) + QLatin1Char('\n'));
    } catch (const SchedulerError& e) {
        return Fail(err, e.Description());
    }
    // Unreadable task files follow the tasks, on out as part of the list, and leave the status at
    // 0. An error while the tasks are listed returns before this point, with the lines printed so
    // far left standing.
    for (const TaskProblem& p : schedule.Problems())
        Print(out, p.name + QStringLiteral("\tcannot be read: ") + p.reason + QLatin1Char('\n'));
    return 0;
}

// The task of that name in the list; a task file that did not open throws
// with the reason why.
Job& Named(Schedule& schedule, const QString& name) {
    try {
        return schedule.Item(name);
    } catch (const SchedulerError&) {
        // The recorded reason says more than a failed lookup. Without one, the bare throw passes
        // on the original error unchanged.
        if (const auto problem = schedule.ProblemOf(name))
            throw SchedulerError(SchedulerErrors::kFail, problem->reason);
        throw;
    }
}

// A task in the list goes as the page deletes it; a task file that does not
// open, or lines left in the crontab without a file, go through the service.
void Delete(Schedule& schedule, TaskService& service, const QString& name) {
    for (auto& entry : schedule) {
        if (entry->Name().compare(name, Qt::CaseInsensitive) == 0) {
            schedule.Delete(name);
            // Leaves at once, because the deletion may change the list that the loop is walking.
            return;
        }
    }
    // A recorded problem supplies its own spelling of the name; otherwise the service gets the
    // name as typed.
    const auto problem = schedule.ProblemOf(name);
    service.Delete(problem ? problem->name : name);
}

// Checks the trigger words and the profile before a task is created, so that a mistyped command
// leaves nothing to clean up.
int Add(Schedule& schedule, const QStringList& args, FILE* out, FILE* err) {
    // The option word counts too. "--task-add nightly P1 daily 02:30" has size 5, and args.mid(3)
    // hands "daily" and "02:30" to the trigger parser.
    if (args.size() < 4)
        return Fail(err, QStringLiteral("--task-add needs NAME PROFILE TRIGGER..."));
    const QString name = args[1];
    const QString profile = args[2];
    QList<TaskTriggerRecord> triggers;
    QString error;
    if (!ParseTriggerWords(args.mid(3), schedule.Now(), &triggers, &error))
        return Fail(err, error);
    if (!ProfileNamePassable(profile))
        return Fail(
            err,
            QStringLiteral("the profile name %1 cannot be passed on a command line").arg(profile));
    if (profile.trimmed().isEmpty() || !ProfileExists(profile.trimmed()))
        return Fail(err, QStringLiteral("no profile named \"%1\" is stored").arg(profile));

    try {
        Job& job = schedule.CreateTask(name);
        // From here on a failure has a new task to remove. An error from CreateTask itself goes to
        // the outer catch, which deletes nothing, so a task that was there before is not lost.
        try {
            job.setApplicationName(CommandPath());
            job.setCommandLine(ScheduledRunParameters(profile));
            job.setCreator(QStringLiteral("kavelin"));
            for (const TaskTriggerRecord& r : triggers)
                SetTrigger(job.TriggerList().Add(), r);
            // Clear flags mean that kTaskDisabled is not set. Save comes last so that it sees the
            // whole task.
            job.setFlags(0);
            job.Save();
        } catch (const SchedulerError& e) {
            // Nothing half-made stays behind, if it can be helped.
            QString left;
            try {
                schedule.Refresh();
                schedule.Delete(name);
            } catch (const SchedulerError& cleanup) {
                // A failed cleanup does not hide the first error: its reason is added in brackets
                // after it.
                left =
                    QStringLiteral(" (the unfinished task stays: %1)").arg(cleanup.Description());
            }
            return Fail(
                err, QStringLiteral("cannot add task %1: %2%3").arg(name, e.Description(), left));
        }
    } catch (const SchedulerError& e) {
        return Fail(err, QStringLiteral("cannot add task %1: %2").arg(name, e.Description()));
    }
    schedule.Refresh();
    // Looks the task up again after the refresh, so the line shows the task as the schedule now
    // lists it. A failure here returns 1 although the task exists, and the message says that it
    // was added.
    try {
        Print(out, ListLine(schedule.Item(name)) + QLatin1Char('\n'));
    } catch (const SchedulerError& e) {
        return Fail(err, QStringLiteral("task %1 was added, but: %2").arg(name, e.Description()));
    }
    return 0;
}

}  // namespace

QString TaskOptionsHelp() {
    return QStringLiteral(
        "\t --task-list               List the scheduled tasks: name, profile, enabled,\r\n"
        "\t                           disabled or not scheduled, next and last run\r\n"
        "\t                           time, triggers\r\n"
        "\t --task-add NAME PROFILE TRIGGER...\r\n"
        "\t                           Add a task that cron starts as a scheduled run;\r\n"
        "\t                           TRIGGER is one of: once YYYY-MM-DDTHH:MM,\r\n"
        "\t                           daily HH:MM [every N days],\r\n"
        "\t                           weekly mon,wed,fri HH:MM [every N weeks],\r\n"
        "\t                           monthly DAY[,DAY...] HH:MM, reboot\r\n"
        "\t --task-run NAME           Start a task now\r\n"
        "\t --task-end NAME           Stop the run of a task (it writes its results)\r\n"
        "\t --task-delete NAME        Delete a task and its crontab lines\r\n");
}

std::optional<int> HandleTaskOptions(const QStringList& args, FILE* out, FILE* err) {
    // An option added here without a branch of its own below counts as one that takes a task name,
    // and ends in the last else, which stops a run.
    static const QStringList options = {QStringLiteral("--task-list"), QStringLiteral("--task-add"),
                                        QStringLiteral("--task-run"), QStringLiteral("--task-end"),
                                        QStringLiteral("--task-delete")};
    if (args.isEmpty() || !options.contains(args.first()))
        return std::nullopt;
    const QString& option = args.first();
    const bool named =
        option != QLatin1String("--task-list") && option != QLatin1String("--task-add");
    if (option == QLatin1String("--task-list") && args.size() != 1)
        return Fail(err, QStringLiteral("--task-list takes no arguments"));
    if (named && args.size() != 2)
        return Fail(err, QStringLiteral("%1 needs exactly one task name").arg(option));

    CheckVersion();
    // Shared with the schedule and also kept here, since Delete calls the service directly for
    // names that the list does not hold.
    const auto service = std::make_shared<TaskService>();
    Schedule schedule(service);
    if (!schedule.TaskSchedulerInstalled())
        return Fail(err, QStringLiteral("no task scheduler: the tasks folder cannot be made or "
                                        "there is no crontab command"));
    schedule.Refresh();
    // A tasks folder that is not to be trusted is used for nothing.
    for (const TaskProblem& p : schedule.Problems()) {
        // A problem without a name concerns the folder as a whole and ends every option. Problems
        // with a name let the work go on, so that --task-list can show them and --task-delete can
        // remove them.
        if (p.name.isEmpty())
            return Fail(err, p.reason);
    }
    if (option == QLatin1String("--task-list"))
        return List(schedule, out, err);
    if (option == QLatin1String("--task-add"))
        return Add(schedule, args, out, err);

    const QString name = args[1];
    // Each success line is printed after its call has returned, so an error thrown by the call
    // leaves no false report on out.
    try {
        if (option == QLatin1String("--task-delete")) {
            Delete(schedule, *service, name);
            Print(out, QStringLiteral("Task %1 deleted\n").arg(name));
        } else if (option == QLatin1String("--task-run")) {
            Named(schedule, name).Run();
            Print(out, QStringLiteral("Task %1 started\n").arg(name));
        } else {
            Named(schedule, name).Terminate();
            Print(out, QStringLiteral("Task %1 told to stop\n").arg(name));
        }
    } catch (const SchedulerError& e) {
        return Fail(err, QStringLiteral("task %1: %2").arg(name, e.Description()));
    }
    return 0;
}
