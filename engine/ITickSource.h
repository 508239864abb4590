#pragma once

#include <cstdint>

// A free-running 32-bit millisecond counter that wraps modulo 2^32, and the
// monotonic clock in nanoseconds read beside it for the finer figures.
class ITickSource {
public:
    virtual ~ITickSource() = default;
    virtual uint32_t Ticks() = 0;
    // CLOCK_MONOTONIC unless a test counts its own.
    virtual int64_t Nanoseconds();
    // Both at one instant: the ticks, then the nanoseconds.
    virtual void Stamp(uint32_t& ticks, int64_t& nanoseconds) {
        ticks = Ticks();
        nanoseconds = Nanoseconds();
    }
};

// CLOCK_MONOTONIC in milliseconds, truncated to 32 bits. The MQ thread reads
// the object at every point: it has a cache line to itself, so that what its
// owner writes beside it (the view's counters, say) never takes that line away.
class alignas(64) MonotonicTickSource : public ITickSource {
public:
    uint32_t Ticks() override;
    // One reading of the clock gives both.
    void Stamp(uint32_t& ticks, int64_t& nanoseconds) override;
};
