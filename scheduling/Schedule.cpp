/*
 * Keeps an in-memory list of the jobs a TaskService holds. Refresh fills the list and the problems
 * beside it, and lookups by name or 1-based position then work on that list alone. Creating and
 * deleting go to the service first and touch the list only when it did not throw. Service() is the
 * gate that refuses these calls when the service was not connected at construction.
 */
#include "scheduling/Schedule.h"

#include "scheduling/SchedulerError.h"
#include "scheduling/TaskService.h"

namespace {

const QString kProgramTitle = QStringLiteral("kavelin");
const QString kSuffix = QStringLiteral(".job");

}  // namespace

Schedule::Schedule(std::shared_ptr<TaskService> service) : service_(std::move(service)) {
    if (!service_)
        service_ = std::make_shared<TaskService>();
    // Asked once: a connection gained or lost later does not change installed_.
    installed_ = service_->Connected();
}

Schedule::~Schedule() = default;

TaskService& Schedule::Service() const {
    if (!installed_)
        throw SchedulerError(SchedulerErrors::kFail,
                             QStringLiteral("There is no scheduler to work with"));
    return *service_;
}

Job& Schedule::CreateTask(const QString& name) {
    auto job = std::make_unique<Job>(Service().NewWorkItem(name));
    job->setCreator(kProgramTitle);
    job->Save();
    jobs_.push_back({QString(), std::move(job)});
    // The Job sits behind a unique_ptr, so this reference outlives later growth of jobs_; a
    // Refresh or the removal of the entry ends it.
    return *jobs_.back().job;
}

void Schedule::Refresh() {
    jobs_.clear();
    problems_.clear();
    if (!installed_)
        return;
    QStringList items;
    try {
        items = service_->Enum();
    } catch (const SchedulerError& e) {
        problems_.push_back({QString(), e.Description()});
        return;
    }
    for (const QString& item : items) {
        // "Daily.job" has 9 characters and the suffix 4, so the name is the first 5, "Daily".
        const QString name = item.left(item.size() - kSuffix.size());
        if (FindKey(name))
            continue;  // two names that differ only in letter case: the first stays
        try {
            auto job = std::make_unique<Job>(service_->Activate(item));
            job->setName(name);
            jobs_.push_back({name, std::move(job)});
        } catch (const SchedulerError& e) {
            problems_.push_back({name, e.Description()});
        }
    }
}

std::optional<TaskProblem> Schedule::ProblemOf(const QString& name) const {
    for (const TaskProblem& p : problems_) {
        // An empty name marks the folder's problem, which answers for whatever name was asked.
        if (p.name.isEmpty() || p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    return std::nullopt;
}

QDateTime Schedule::Now() const {
    return service_->Clock()->Now();
}

std::optional<size_t> Schedule::FindKey(const QString& name) const {
    for (size_t i = 0; i < jobs_.size(); ++i) {
        // Jobs from CreateTask have an empty key and are passed over, so an empty name finds
        // nothing.
        if (!jobs_[i].key.isEmpty() && jobs_[i].key.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

size_t Schedule::PositionOf(const QString& name) const {
    if (const auto i = FindKey(name))
        return *i;
    throw SchedulerError(SchedulerErrors::kInvalidProcedureCall,
                         QStringLiteral("There is no task %1 in the list").arg(name));
}

Job& Schedule::Item(const QString& name) {
    return *jobs_[PositionOf(name)].job;
}

Job& Schedule::Item(int position) {
    if (position < 1 || position > Count())
        throw SchedulerError(SchedulerErrors::kSubscriptOutOfRange,
                             QStringLiteral("Subscript out of range"));
    return *jobs_[static_cast<size_t>(position - 1)].job;
}

void Schedule::DeleteAt(size_t index) {
    // The service goes first: if it throws, the entry stays in the list.
    Service().Delete(jobs_[index].job->Name() + kSuffix);
    jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Schedule::Delete(const QString& name) {
    DeleteAt(PositionOf(name));
}

void Schedule::Delete(int position) {
    // Called for its range check alone, before position - 1 becomes an unsigned index; 0 would
    // otherwise wrap round to a huge one.
    Item(position);
    DeleteAt(static_cast<size_t>(position - 1));
}

QString Schedule::TargetComputer() const {
    return Service().TargetComputer();
}

void Schedule::SetTargetComputer(const QString& computer) {
    Service().SetTargetComputer(computer);
}
