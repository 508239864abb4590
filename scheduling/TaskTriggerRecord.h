#pragma once

#include <cstdint>

#include <QDateTime>

#include "scheduling/TaskConstants.h"

// One start condition of a task as the service keeps it. The type-specific
// members count only for their trigger types.
struct TaskTriggerRecord {
    uint16_t cbTriggerSize = sizeof(TaskTriggerRecord);
    uint16_t BeginYear = 0, BeginMonth = 0, BeginDay = 0;
    uint16_t EndYear = 0, EndMonth = 0, EndDay = 0;
    uint16_t StartHour = 0, StartMinute = 0;
    uint32_t MinutesDuration = 0;
    uint32_t MinutesInterval = 0;
    uint32_t Flags = 0;
    int32_t TriggerType = kTriggerOnce;
    uint16_t DaysInterval = 1;
    uint16_t WeeksInterval = 1;
    uint32_t DaysOfTheWeek = 0;
    uint32_t Days = 0;
    uint32_t WhichWeek = kFirstWeek;
    uint32_t Months = kAllMonths;
    uint16_t RandomMinutesInterval = 0;

    QDate Begin() const { return QDate(BeginYear, BeginMonth, BeginDay); }
    QDate End() const { return QDate(EndYear, EndMonth, EndDay); }
    QTime Start() const { return QTime(StartHour, StartMinute); }

    bool operator==(const TaskTriggerRecord&) const = default;
};

// What the service gives a new trigger: once, today at the current hour and
// minute; the weekday, day and month masks hold today.
TaskTriggerRecord NewTriggerRecord(const QDateTime& now);
