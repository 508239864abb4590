#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "scheduling/Job.h"

class TaskService;

// A task file that Refresh could not open, or (with no name) the tasks
// folder itself, and why.
struct TaskProblem {
    QString name;
    QString reason;
};

// The connection to the scheduler and the list of its tasks. Jobs are keyed
// by name without regard to letter case.
class Schedule {
  public:
    // The cron backend over the default tasks folder when none is given.
    explicit Schedule(std::shared_ptr<TaskService> service = nullptr);
    ~Schedule();

    bool TaskSchedulerInstalled() const { return installed_; }

    // A new task of that name, saved once with the program's title as
    // creator, appended without a key (its Name stays empty until Refresh).
    Job& CreateTask(const QString& name);
    // Rebuilds the list from the service. An item that fails to open is left
    // out of the list and goes into Problems with the reason; a tasks folder
    // that cannot be listed or trusted leaves the list empty and is the one
    // problem without a name.
    void Refresh();
    const std::vector<TaskProblem>& Problems() const { return problems_; }
    // The problem of the work item with that name (in any letter case), or
    // of the folder; none when it opened.
    std::optional<TaskProblem> ProblemOf(const QString& name) const;
    void Delete(const QString& name);
    void Delete(int position);
    Job& Item(const QString& name);
    Job& Item(int position);
    Job& operator[](const QString& name) { return Item(name); }
    Job& operator[](int position) { return Item(position); }
    int32_t Count() const { return static_cast<int32_t>(jobs_.size()); }

    // The clock the tasks are scheduled by.
    QDateTime Now() const;

    QString TargetComputer() const;
    void SetTargetComputer(const QString& computer);

    auto begin() { return jobs_.begin(); }
    auto end() { return jobs_.end(); }

  private:
    struct Entry {
        QString key;  // empty: no key
        std::unique_ptr<Job> job;
        Job* operator->() const { return job.get(); }
        Job& operator*() const { return *job; }
    };
    TaskService& Service() const;
    std::optional<size_t> FindKey(const QString& name) const;
    size_t PositionOf(const QString& name) const;
    void DeleteAt(size_t index);

    std::shared_ptr<TaskService> service_;
    bool installed_ = false;
    std::vector<Entry> jobs_;
    std::vector<TaskProblem> problems_;
};
