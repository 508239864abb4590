#pragma once

#include <QString>

// $XDG_DATA_HOME/Brondel/KAVELIN/tasks, created owner-only when missing;
// empty when it cannot be created.
QString DefaultTasksFolder();

// The tasks folder of a program started with XDG_DATA_HOME set to
// `dataHome`; the home folder's default when it is empty or not absolute.
QString TasksFolderFor(const QString& dataHome);

// Holds an exclusive lock on the tasks folder while it lives: every change
// of a task file and of its crontab lines happens under it, so that the
// program started for a task and a window saving the task do not undo each
// other. The crontab itself, one per user, has its own lock (CrontabLock),
// always taken after this one.
class TaskFolderLock {
  public:
    // Throws SchedulerError when the lock file cannot be opened.
    explicit TaskFolderLock(const QString& folder);
    ~TaskFolderLock();
    TaskFolderLock(const TaskFolderLock&) = delete;
    TaskFolderLock& operator=(const TaskFolderLock&) = delete;

  private:
    int fd_ = -1;
};
