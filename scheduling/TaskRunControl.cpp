/*
 * Turns a job's status and times into what the window shows, and ends a run by one request
 * followed by polling through RunViewOf until no run is seen or the caller's wait gives up.
 */
#include "scheduling/TaskRunControl.h"

#include "scheduling/Job.h"
#include "scheduling/SchedulerError.h"
#include "scheduling/TaskConstants.h"
#include "scheduling/TaskParameters.h"

TaskRunView RunViewOf(const Job& job) {
    TaskRunView view;
    try {
        view.running = job.Status() == kStatusRunning;
        if (view.running)
            view.started = job.LastRunTime();
    } catch (const SchedulerError&) {
        // LastRunTime may throw after running was set, so the whole view is reset rather than
        // returned half filled.
        view = TaskRunView();
    }
    return view;
}

QString LastRunText(const QDateTime& lastRun) {
    return !lastRun.isValid() || lastRun == ZeroDate() ? QStringLiteral("Never")
                                                       : RunTimeText(lastRun);
}

QString NextRunText(const QDateTime& nextRun) {
    return !nextRun.isValid() || nextRun == ZeroDate() ? QStringLiteral("None")
                                                       : RunTimeText(nextRun);
}

QString EndTaskRun(Job& job, const std::function<bool()>& wait) {
    try {
        job.Terminate();
    } catch (const SchedulerError& e) {
        // A run that ended by itself meanwhile is what was asked for.
        if (!RunViewOf(job).running)
            return QString();
        return e.Description();
    }
    // The state is looked at before the first wait, so a run that ends at once costs no delay.
    while (RunViewOf(job).running) {
        if (!wait())
            return QStringLiteral("The run of %1 did not end in time").arg(job.Name());
    }
    return QString();
}
