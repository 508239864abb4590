/*
 * Reads the monotonic clock as a 32-bit millisecond tick, a 64-bit nanosecond count, or both.
 */
#include <ctime>

#include "engine/ITickSource.h"

namespace {

uint32_t TicksOf(const timespec& ts) {
    const uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps modulo 2^32 by design
}

int64_t NanosecondsOf(const timespec& ts) {
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

uint32_t MonotonicTickSource::Ticks() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return TicksOf(ts);
}

// One clock reading feeds both outputs, so they name the same instant: 5 s and 7000000 ns give
// tick 5007 and 5007000000 ns.
void MonotonicTickSource::Stamp(uint32_t& ticks, int64_t& nanoseconds) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ticks = TicksOf(ts);
    nanoseconds = NanosecondsOf(ts);
}

int64_t ITickSource::Nanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return NanosecondsOf(ts);
}
