#pragma once

#include <functional>

#include <QDateTime>
#include <QString>

class Job;

// A task's run as the window shows it and ends it. The task file says
// whether a run is under way (its process id, checked against the live
// process) and when it started.
struct TaskRunView {
    bool running = false;
    QDateTime started;  // valid only while running
};
TaskRunView RunViewOf(const Job& job);

// "Never" for a task that never ran (the zero date), the run time otherwise.
QString LastRunText(const QDateTime& lastRun);
// "None" when no trigger will start the task, the time otherwise.
QString NextRunText(const QDateTime& nextRun);

// Ends the run under way as --task-end does (SIGTERM: the run writes its
// results file and its exit status), then waits until the task file no
// longer names a live run. `wait` is called between the looks at the file
// (it keeps the window's events flowing) and says whether time is left.
// Returns an empty text when the run has ended, else what went wrong.
QString EndTaskRun(Job& job, const std::function<bool()>& wait);
