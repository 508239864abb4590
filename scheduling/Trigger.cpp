/*
 * Lets a caller edit one trigger of a shared task by index. Setters touch the cached record, and
 * the type checks look at that cache too, so a new trigger type must be set before the members
 * that belong to it. Nothing reaches the task until Update, and Refresh drops edits that were not
 * sent.
 */
#include "scheduling/Trigger.h"

#include "scheduling/SchedulerError.h"
#include "scheduling/TaskService.h"

namespace {

void StoreDate(const QDate& d, uint16_t* y, uint16_t* m, uint16_t* day) {
    // An invalid date is stored as three zeros, which Begin and End turn back into an invalid
    // QDate, so a cleared date survives the round trip.
    if (!d.isValid()) {
        *y = *m = *day = 0;
        return;
    }
    *y = static_cast<uint16_t>(d.year());
    *m = static_cast<uint16_t>(d.month());
    *day = static_cast<uint16_t>(d.day());
}

}  // namespace

Trigger::Trigger(std::shared_ptr<TaskObject> task, int index)
    : task_(std::move(task)), index_(index) {
    Refresh();
}

void Trigger::RequireType(std::initializer_list<int32_t> types) const {
    // Compares with the cached type, including one set but not yet updated; leaving the loop means
    // no listed type matched.
    for (const int32_t t : types) {
        if (record_.TriggerType == t)
            return;
    }
    throw SchedulerError(SchedulerErrors::kInvalidTriggerType,
                         QStringLiteral("Invalid trigger type"));
}

QDate Trigger::BeginDay() const {
    return record_.Begin();
}

void Trigger::setBeginDay(const QDate& value) {
    StoreDate(value, &record_.BeginYear, &record_.BeginMonth, &record_.BeginDay);
}

QDate Trigger::EndDay() const {
    return record_.End();
}

void Trigger::setEndDay(const QDate& value) {
    StoreDate(value, &record_.EndYear, &record_.EndMonth, &record_.EndDay);
}

QTime Trigger::StartTime() const {
    return record_.Start();
}

void Trigger::setStartTime(const QTime& value) {
    // An invalid QTime gives -1 for hour and minute, which becomes 65535 here and reads back as an
    // invalid time.
    record_.StartHour = static_cast<uint16_t>(value.hour());
    record_.StartMinute = static_cast<uint16_t>(value.minute());
}

uint16_t Trigger::DaysInterval() const {
    return Read(&TaskTriggerRecord::DaysInterval, {kTriggerDaily});
}
void Trigger::setDaysInterval(uint16_t v) {
    Write(&TaskTriggerRecord::DaysInterval, v, {kTriggerDaily});
}
uint16_t Trigger::WeeksInterval() const {
    return Read(&TaskTriggerRecord::WeeksInterval, {kTriggerWeekly});
}
void Trigger::setWeeksInterval(uint16_t v) {
    Write(&TaskTriggerRecord::WeeksInterval, v, {kTriggerWeekly});
}
uint32_t Trigger::DaysOfTheWeek() const {
    return Read(&TaskTriggerRecord::DaysOfTheWeek, {kTriggerWeekly, kTriggerMonthlyDow});
}
void Trigger::setDaysOfTheWeek(uint32_t v) {
    Write(&TaskTriggerRecord::DaysOfTheWeek, v, {kTriggerWeekly, kTriggerMonthlyDow});
}
uint32_t Trigger::Day() const {
    return Read(&TaskTriggerRecord::Days, {kTriggerMonthlyDate});
}
void Trigger::setDay(uint32_t v) {
    Write(&TaskTriggerRecord::Days, v, {kTriggerMonthlyDate});
}
uint32_t Trigger::Week() const {
    return Read(&TaskTriggerRecord::WhichWeek, {kTriggerMonthlyDow});
}
void Trigger::setWeek(uint32_t v) {
    Write(&TaskTriggerRecord::WhichWeek, v, {kTriggerMonthlyDow});
}
uint32_t Trigger::Months() const {
    return Read(&TaskTriggerRecord::Months, {kTriggerMonthlyDate, kTriggerMonthlyDow});
}
void Trigger::setMonths(uint32_t v) {
    Write(&TaskTriggerRecord::Months, v, {kTriggerMonthlyDate, kTriggerMonthlyDow});
}

QString Trigger::Text() const {
    // Asks the task, so edits still waiting for Update are missing from the text.
    return task_->TriggerString(index_);
}

void Trigger::Refresh() {
    record_ = task_->GetTrigger(index_);
    record_.cbTriggerSize = sizeof(TaskTriggerRecord);
}

void Trigger::Update() {
    record_.cbTriggerSize = sizeof(TaskTriggerRecord);
    // SetTrigger throws for a record cron cannot serve; the refresh is then skipped and the edits
    // stay in the cache.
    task_->SetTrigger(index_, record_);
    Refresh();
}
