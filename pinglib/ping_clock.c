/*
 * Both readings derive from CLOCK_MONOTONIC, so setting the wall clock does not disturb them.
 */
#include "pinglib/ping_clock.h"

#include <time.h>

int64_t MonotonicMicroseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

uint32_t TickCount(void) {
    return (uint32_t)(MonotonicMicroseconds() / 1000);
}
