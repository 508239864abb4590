#pragma once

#include <memory>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "scheduling/SchedulingClock.h"
#include "scheduling/TaskDefinition.h"

// One task of the cron backend, as the object layer sees it: the definition
// lives in memory until Save writes it to the task file (and the task's
// lines to the crontab); the run state is always read from the file, where
// the started program keeps it.
class TaskObject {
  public:
    TaskObject(QString folder, QString name, TaskDefinition definition,
               std::shared_ptr<ISchedulingClock> clock = nullptr);

    const QString& Name() const { return name_; }
    QString FilePath() const;
    TaskDefinition& Definition() { return definition_; }
    const TaskDefinition& Definition() const { return definition_; }

    QDateTime Now() const { return clock_->Now(); }

    // Triggers by 0-based index. Out-of-range indexes throw SchedulerError.
    // A new trigger is a once trigger at the clock's minute.
    int CreateTrigger();
    void DeleteTrigger(int index);
    int TriggerCount() const { return static_cast<int>(definition_.Triggers.size()); }
    TaskTriggerRecord GetTrigger(int index) const;
    // Throws SchedulerError when cron cannot serve the record.
    void SetTrigger(int index, const TaskTriggerRecord& record);
    QString TriggerString(int index) const;

    // No file name: the task's own file and its crontab lines. A file name:
    // a copy of the definition there, and nothing else changes. Refused for
    // a tasks folder or an existing task file that fails the trust checks.
    void Save(const QString& fileName = QString());

    // True when the task is enabled and `crontab` lacks a line that its
    // triggers need now: cron will not start it.
    bool CronLinesMissing(const QString& crontab) const;

    // From the task file; the empty state when it cannot be read or is not
    // to be trusted.
    TaskRunState RunState() const;
    // Invalid when never run / when no trigger will start the task.
    QDateTime MostRecentRunTime() const;
    QDateTime NextRunTime(const QDateTime& now) const;
    int32_t ExitCode() const;
    uint32_t Status() const;
    // Starts the task now, detached and without a shell.
    void Run();
    // SIGTERM to the run under way; throws SchedulerError when none is.
    void Terminate();

  private:
    void CheckIndex(int index) const;

    QString folder_;
    QString name_;
    TaskDefinition definition_;
    std::shared_ptr<ISchedulingClock> clock_;
};

// The cron backend: task files <name>.job in one folder, and their lines in
// the user's crontab. All operations throw SchedulerError on failure; a
// tasks folder or task file that another user could change is refused.
class TaskService {
  public:
    // The default folder and the system clock when none are given.
    explicit TaskService(QString folder = QString(),
                         std::shared_ptr<ISchedulingClock> clock = nullptr);

    // False when the tasks folder cannot be made or there is no crontab
    // command: there is no scheduler then.
    bool Connected() const;
    const QString& Folder() const { return folder_; }

    // Work item names ("Nightly.job"), sorted.
    QStringList Enum() const;
    std::shared_ptr<TaskObject> Activate(const QString& workItem) const;
    // A new task in memory; its name must not be taken (in any letter case)
    // and must make one file name without line breaks.
    std::shared_ptr<TaskObject> NewWorkItem(const QString& name) const;
    // Removes the task's crontab lines, then its file (which need not be
    // readable). Without a file, lines of the task left in the crontab are
    // removed; with neither it throws.
    void Delete(const QString& workItem) const;

    // Writes the crontab lines of a stored task again (a once trigger that
    // has run loses its line).
    void SyncCrontab(const QString& name) const;

    const std::shared_ptr<ISchedulingClock>& Clock() const { return clock_; }

    QString TargetComputer() const;
    // Only this computer's cron can be used.
    void SetTargetComputer(const QString& computer);

  private:
    QString folder_;
    std::shared_ptr<ISchedulingClock> clock_;
};

// The crontab block of a task: replaced by `lines` (removed when empty),
// under the user's crontab lock. The crontab is read back: it throws
// unless the block is there, or, for a removal, no line of the task is left.
void WriteTaskBlock(const QString& folder, const QString& name, const QStringList& lines);
