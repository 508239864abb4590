#include "net/QtRetryTimer.h"

#include <utility>

QtRetryTimer::QtRetryTimer() {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // Taken first: the call may start the next wait.
        const auto due = std::exchange(m_due, {});
        if (due)
            due();
    });
}

void QtRetryTimer::Start(int milliseconds, std::function<void()> due) {
    m_due = std::move(due);
    m_timer.start(milliseconds);
}

void QtRetryTimer::Stop() {
    m_timer.stop();
    m_due = {};
}
