#pragma once

#include <cstdint>

// Trigger types, as the scheduler numbers them.
enum TaskTriggerType : int32_t {
    kTriggerOnce = 0,
    kTriggerDaily = 1,
    kTriggerWeekly = 2,
    kTriggerMonthlyDate = 3,
    kTriggerMonthlyDow = 4,
    kTriggerOnIdle = 5,
    kTriggerAtSystemStart = 6,
    kTriggerAtLogon = 7,
};

// Trigger flags.
inline constexpr uint32_t kTriggerHasEndDate = 0x1;
inline constexpr uint32_t kTriggerKillAtDurationEnd = 0x2;
inline constexpr uint32_t kTriggerDisabled = 0x4;

// Task flags.
inline constexpr uint32_t kTaskInteractive = 1;
inline constexpr uint32_t kTaskDeleteWhenDone = 2;
inline constexpr uint32_t kTaskDisabled = 4;
inline constexpr uint32_t kTaskStartOnlyIfIdle = 16;
inline constexpr uint32_t kTaskKillOnIdleEnd = 32;
inline constexpr uint32_t kTaskDontStartIfOnBatteries = 64;
inline constexpr uint32_t kTaskKillIfGoingOnBatteries = 128;
inline constexpr uint32_t kTaskHidden = 512;

// Days of the week (bit 0 Sunday to bit 6 Saturday), months (bit 0 January),
// days of the month (bit 0 the 1st) and the week of the month (5 the last).
inline constexpr uint32_t kAllWeekdays = 0x7F;
inline constexpr uint32_t kAllMonths = 0xFFF;
inline constexpr uint32_t kAllMonthDays = 0x7FFFFFFF;
inline constexpr uint32_t kFirstWeek = 1;
inline constexpr uint32_t kLastWeek = 5;

// Task status values.
inline constexpr uint32_t kStatusReady = 0x00041300;
inline constexpr uint32_t kStatusRunning = 0x00041301;
inline constexpr uint32_t kStatusDisabled = 0x00041302;
inline constexpr uint32_t kStatusHasNotRun = 0x00041303;
inline constexpr uint32_t kStatusNoValidTriggers = 0x00041307;

// Maximum run time meaning "no limit".
inline constexpr uint32_t kNoTimeLimit = 0xFFFFFFFF;
inline constexpr uint32_t kNormalPriority = 0x20;
