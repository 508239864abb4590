#pragma once

#include <chrono>
#include <string>

#include "mq/MQI.h"

// A message on a queue: its descriptor as the put left it, and its data.
struct QueuedMessage {
    using Clock = std::chrono::steady_clock;

    MQMD descriptor;
    std::string data;
    bool expires = false;
    Clock::time_point expiresAt;

    bool expiredAt(Clock::time_point now) const { return expires && now >= expiresAt; }
};
