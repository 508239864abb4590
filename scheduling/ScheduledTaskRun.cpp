/*
 * Wraps a callable so that a start by the scheduler is checked beforehand and recorded in the task
 * file. RunAsTask takes the task and trigger from the environment, reads the task file, drops
 * starts that are off their day or overlap a live run, then records the start and the exit status
 * around the callable. Both records go through UpdateRunState, which holds the folder lock only
 * while it rereads and rewrites the file, not while the callable runs.
 */
#include "scheduling/ScheduledTaskRun.h"

#include <cstdio>
#include <unistd.h>

#include <QDateTime>

#include "scheduling/ProcessIdentity.h"
#include "scheduling/SchedulerError.h"
#include "scheduling/TaskCommand.h"
#include "scheduling/TaskFile.h"
#include "scheduling/TaskFileTrust.h"
#include "scheduling/TaskFolder.h"
#include "scheduling/TaskService.h"
#include "scheduling/TriggerCalendar.h"
#include "settings/ForeignText.h"

namespace {

void Warn(const QString& text) {
    PrintProblemLine(stderr, text);
}

// Changes the run state under the folder lock; the definition stays as the
// file has it.
template <typename Change>
void UpdateRunState(const QString& folder, const QString& path, Change change) {
    CheckTasksFolderTrusted(folder);
    TaskFolderLock lock(folder);
    TaskDefinition definition;
    TaskRunState run;
    // Read again under the lock, so a definition saved since the caller's first read is written
    // back as it now stands.
    ReadTrustedTaskFile(folder, path, &definition, &run);
    change(run);
    WriteTaskFile(path, definition, run);
}

}  // namespace

int RunAsTask(const QStringList& args, const std::function<int()>& run,
              std::shared_ptr<ISchedulingClock> clock) {
    const QString name = qEnvironmentVariable(kTaskVariable);
    const QString trigger = qEnvironmentVariable(kTriggerVariable);
    // A slash in the name would lead the path built below out of the tasks folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || args.isEmpty() ||
        args.first().toLower() != QLatin1String("-schedultask"))
        return run();
    // What the program starts itself is no run of the task.
    qunsetenv(kTaskVariable);
    qunsetenv(kTriggerVariable);

    const TaskService service(QString(), std::move(clock));
    const QString folder = service.Folder();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".job");
    TaskDefinition definition;
    TaskRunState state;
    try {
        ReadTrustedTaskFile(folder, path, &definition, &state);
    } catch (const SchedulerError& e) {
        // Deleted, unreadable or not to be trusted: nothing could record
        // this run or end it, so it does not begin.
        Warn(QStringLiteral("task %1: %2; the run ends without measuring")
                 .arg(name, e.Description()));
        return 1;
    }

    const QDateTime started = service.Clock()->Now();
    if (!trigger.isEmpty()) {
        // Started by cron: a once trigger has fired now and loses its line.
        try {
            service.SyncCrontab(name);
        } catch (const SchedulerError& e) {
            Warn(QStringLiteral("task %1: %2").arg(name, e.Description()));
        }
        bool ok = false;
        // Positions count from 1: "2" tests Triggers[1], while "0", "x" or a position past the
        // list ends the start with 0.
        const int position = trigger.toInt(&ok);
        if (!ok || position < 1 || position > definition.Triggers.size() ||
            !TriggerFiresOn(definition.Triggers[position - 1], started.date()))
            return 0;
    }
    // PidStart tells the recorded process from a later one with the same id, so a Pid left behind
    // by a crashed run blocks nothing.
    if (state.Pid > 0 && state.Pid != ::getpid() && ProcessAlive(state.Pid, state.PidStart))
        return 0;

    const int64_t pid = ::getpid();
    try {
        UpdateRunState(folder, path, [&](TaskRunState& r) {
            r.LastRunTime = started;
            r.Pid = pid;
            r.PidStart = ProcessStartTime(pid);
        });
    } catch (const SchedulerError& e) {
        Warn(e.Description() + QStringLiteral("; the run is not recorded"));
        // A failed record costs only the record: the callable still runs.
        return run();
    }
    const int status = run();
    try {
        UpdateRunState(folder, path, [&](TaskRunState& r) {
            r.ExitCode = status;
            // Another start may have entered its own Pid meanwhile; that one must stay.
            if (r.Pid == pid) {
                r.Pid = 0;
                r.PidStart = 0;
            }
        });
    } catch (const SchedulerError& e) {
        Warn(e.Description() + QStringLiteral("; the exit status is not recorded"));
    }
    return status;
}
