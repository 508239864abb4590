#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QString>

#include "scheduling/Triggers.h"

class QObject;
class TaskObject;

// One task. Properties read and write the service's task object; Save
// writes it (with its triggers) to the task file and the crontab.
class Job {
  public:
    // The property editor, installed by the window layer: it edits the job
    // modally and saves it when the user confirms; true when it saved. It
    // gets the parent as a window id, as an object, or neither.
    using PropertyEditor = std::function<bool(Job& job, uintptr_t parentWindow, QObject* parent)>;
    static void SetPropertyEditor(PropertyEditor editor);

    Job() = default;
    // Attaching a task reads its triggers.
    explicit Job(std::shared_ptr<TaskObject> task);
    void Attach(std::shared_ptr<TaskObject> task);

    QString ApplicationName() const;
    void setApplicationName(const QString& value);
    QString CommandLine() const;
    void setCommandLine(const QString& value);
    QString Comment() const;
    void setComment(const QString& value);
    QString Creator() const;
    void setCreator(const QString& value);
    uint16_t ErrorRetryCount() const;
    void setErrorRetryCount(uint16_t value);
    uint16_t ErrorRetryInterval() const;
    void setErrorRetryInterval(uint16_t value);
    int32_t ExitCode() const;
    uint32_t Flags() const;
    void setFlags(uint32_t value);
    uint16_t IdleWait() const;
    void setIdleWait(uint16_t minutes);
    uint32_t MaxRunTime() const;
    void setMaxRunTime(uint32_t milliseconds);
    uint32_t Priority() const;
    void setPriority(uint32_t value);
    uint32_t Status() const;
    QString WorkingDirectory() const;
    void setWorkingDirectory(const QString& value);
    // The zero date (30 December 1899 00:00:00) when there is none.
    QDateTime LastRunTime() const;
    QDateTime NextRunTime() const;
    QString FileName() const;
    // True when the task is enabled but the user's crontab lacks a line its
    // triggers need (removed by hand, say): cron will not start it. Reads the
    // crontab; throws SchedulerError when that fails.
    bool CronLinesMissing() const;

    const QString& Name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    Triggers& TriggerList();

    // Updates every trigger in order, then writes the task: to its own file
    // (and its crontab lines) when `fileName` is empty, else to that file.
    void Save(const QString& fileName = QString());
    // The property editor; throws SchedulerError when none is installed.
    void ShowProperties(uintptr_t parentWindow);
    void Edit(QObject* parent);
    void Run();
    void Terminate();

  private:
    TaskObject& Task() const;
    bool OpenEditor(uintptr_t parentWindow, QObject* parent);

    std::shared_ptr<TaskObject> task_;
    std::unique_ptr<Triggers> triggers_;
    QString name_;
};

// The date origin: 30 December 1899 00:00:00.
QDateTime ZeroDate();
