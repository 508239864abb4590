#pragma once

#include <cstdint>
#include <memory>

#include <QDate>
#include <QString>
#include <QTime>

#include "scheduling/TaskTriggerRecord.h"

class TaskObject;

// One start condition of a task. The properties read and write a cached copy
// of the service's record; Update writes it to the task and reads it back.
// The type-specific properties throw SchedulerError "Invalid trigger type"
// (0x80040001) on a trigger of another type, and change nothing then.
class Trigger {
  public:
    // Reads the record of the trigger with that 0-based index.
    Trigger(std::shared_ptr<TaskObject> task, int index);

    int32_t TriggerType() const { return record_.TriggerType; }
    void setTriggerType(int32_t value) { record_.TriggerType = value; }
    // Midnight of the date stored.
    QDate BeginDay() const;
    void setBeginDay(const QDate& value);
    QDate EndDay() const;
    void setEndDay(const QDate& value);
    // Hour and minute; seconds are dropped.
    QTime StartTime() const;
    void setStartTime(const QTime& value);
    uint32_t Duration() const { return record_.MinutesDuration; }
    void setDuration(uint32_t minutes) { record_.MinutesDuration = minutes; }
    uint32_t Interval() const { return record_.MinutesInterval; }
    void setInterval(uint32_t minutes) { record_.MinutesInterval = minutes; }
    uint32_t Flags() const { return record_.Flags; }
    void setFlags(uint32_t value) { record_.Flags = value; }
    uint16_t RandomInterval() const { return record_.RandomMinutesInterval; }
    void setRandomInterval(uint16_t minutes) { record_.RandomMinutesInterval = minutes; }

    uint16_t DaysInterval() const;
    void setDaysInterval(uint16_t value);
    uint16_t WeeksInterval() const;
    void setWeeksInterval(uint16_t value);
    uint32_t DaysOfTheWeek() const;
    void setDaysOfTheWeek(uint32_t value);
    uint32_t Day() const;
    void setDay(uint32_t value);
    uint32_t Week() const;
    void setWeek(uint32_t value);
    uint32_t Months() const;
    void setMonths(uint32_t value);

    // The service's description of the trigger stored at this index.
    QString Text() const;

    void Refresh();
    void Update();

    int Index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    const TaskTriggerRecord& Record() const { return record_; }

  private:
    void RequireType(std::initializer_list<int32_t> types) const;
    // A type-specific member, for the trigger types it counts for.
    template <typename T>
    T Read(T TaskTriggerRecord::*member, std::initializer_list<int32_t> types) const {
        RequireType(types);
        return record_.*member;
    }
    template <typename T>
    void Write(T TaskTriggerRecord::*member, T value, std::initializer_list<int32_t> types) {
        RequireType(types);
        record_.*member = value;
    }

    std::shared_ptr<TaskObject> task_;
    int index_;
    TaskTriggerRecord record_;
};
