#pragma once

#include <cstdint>

// The start time of a process in clock ticks since boot (field 22 of
// /proc/<pid>/stat); 0 when there is no such process.
uint64_t ProcessStartTime(int64_t pid);

// True when the process `pid` lives, is not a zombie, and started at
// `startTime`: a process id that was reused since is not that process.
bool ProcessAlive(int64_t pid, uint64_t startTime);
