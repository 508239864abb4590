#pragma once

#include <functional>

#include <QTimer>

#include "net/IRetryTimer.h"

// A single-shot QTimer on the thread that owns the sender.
class QtRetryTimer final : public IRetryTimer {
  public:
    QtRetryTimer();
    void Start(int milliseconds, std::function<void()> due) override;
    void Stop() override;

  private:
    QTimer m_timer;
    std::function<void()> m_due;
};
