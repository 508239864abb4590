#include "scheduling/Trigger.h"

#include "scheduling/SchedulerError.h"
#include "scheduling/TaskService.h"

namespace {

void StoreDate(const QDate& d, uint16_t* y, uint16_t* m, uint16_t* day) {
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
    for (const int32_t t : types) {
        if (record_.TriggerType == t)
            return;
    }
    throw SchedulerError(SchedulerErrors::kInvalidTriggerType,
                         QStringLiteral("Invalid trigger type"));
}

QDate Trigger::BeginDay() const { return record_.Begin(); }

void Trigger::setBeginDay(const QDate& value) {
    StoreDate(value, &record_.BeginYear, &record_.BeginMonth, &record_.BeginDay);
}

QDate Trigger::EndDay() const { return record_.End(); }

void Trigger::setEndDay(const QDate& value) {
    StoreDate(value, &record_.EndYear, &record_.EndMonth, &record_.EndDay);
}

QTime Trigger::StartTime() const { return record_.Start(); }

void Trigger::setStartTime(const QTime& value) {
    record_.StartHour = static_cast<uint16_t>(value.hour());
    record_.StartMinute = static_cast<uint16_t>(value.minute());
}

uint16_t Trigger::DaysInterval() const {
    RequireType({kTriggerDaily});
    return record_.DaysInterval;
}

void Trigger::setDaysInterval(uint16_t value) {
    RequireType({kTriggerDaily});
    record_.DaysInterval = value;
}

uint16_t Trigger::WeeksInterval() const {
    RequireType({kTriggerWeekly});
    return record_.WeeksInterval;
}

void Trigger::setWeeksInterval(uint16_t value) {
    RequireType({kTriggerWeekly});
    record_.WeeksInterval = value;
}

uint32_t Trigger::DaysOfTheWeek() const {
    RequireType({kTriggerWeekly, kTriggerMonthlyDow});
    return record_.DaysOfTheWeek;
}

void Trigger::setDaysOfTheWeek(uint32_t value) {
    RequireType({kTriggerWeekly, kTriggerMonthlyDow});
    record_.DaysOfTheWeek = value;
}

uint32_t Trigger::Day() const {
    RequireType({kTriggerMonthlyDate});
    return record_.Days;
}

void Trigger::setDay(uint32_t value) {
    RequireType({kTriggerMonthlyDate});
    record_.Days = value;
}

uint32_t Trigger::Week() const {
    RequireType({kTriggerMonthlyDow});
    return record_.WhichWeek;
}

void Trigger::setWeek(uint32_t value) {
    RequireType({kTriggerMonthlyDow});
    record_.WhichWeek = value;
}

uint32_t Trigger::Months() const {
    RequireType({kTriggerMonthlyDate, kTriggerMonthlyDow});
    return record_.Months;
}

void Trigger::setMonths(uint32_t value) {
    RequireType({kTriggerMonthlyDate, kTriggerMonthlyDow});
    record_.Months = value;
}

QString Trigger::Text() const { return task_->TriggerString(index_); }

void Trigger::Refresh() {
    record_ = task_->GetTrigger(index_);
    record_.cbTriggerSize = sizeof(TaskTriggerRecord);
}

void Trigger::Update() {
    record_.cbTriggerSize = sizeof(TaskTriggerRecord);
    task_->SetTrigger(index_, record_);
    Refresh();
}
