#pragma once

#include <functional>

// The wait before a reconnect or a retry. The sender's own runs on the event loop
// (QtRetryTimer); tests give one that they fire by hand.
class IRetryTimer {
  public:
    virtual ~IRetryTimer() = default;
    // `due` is called once, `milliseconds` from now; a start replaces the wait before it.
    virtual void Start(int milliseconds, std::function<void()> due) = 0;
    virtual void Stop() = 0;
};
