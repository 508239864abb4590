#pragma once

#include <QString>

// $XDG_DATA_HOME/Brondel/KAVELIN/tasks, created owner-only when missing;
// empty when it cannot be created.
QString DefaultTasksFolder();

// Holds an exclusive lock on the tasks folder while it lives: every change
// of a task file or of the crontab happens under it, so that the program
// started for a task and a window saving the task do not undo each other.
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
