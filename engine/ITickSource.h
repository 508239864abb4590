#pragma once

#include <cstdint>

// A free-running 32-bit millisecond counter that wraps modulo 2^32.
class ITickSource {
public:
    virtual ~ITickSource() = default;
    virtual uint32_t Ticks() = 0;
};

// CLOCK_MONOTONIC in milliseconds, truncated to 32 bits.
class MonotonicTickSource : public ITickSource {
public:
    uint32_t Ticks() override;
};
