#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "net/IRetryTimer.h"
#include "net/MailReport.h"

// A retry timer that waits for the test: every start is recorded, and fire() ends the wait.
struct FakeRetryTimer : IRetryTimer {
    std::vector<int> started;  // every wait begun, in milliseconds
    std::function<void()> due;

    void Start(int milliseconds, std::function<void()> d) override {
        started.push_back(milliseconds);
        due = std::move(d);
    }
    void Stop() override { due = {}; }
    bool running() const { return static_cast<bool>(due); }
    // Ends the running wait; false when none runs.
    bool fire() {
        auto d = std::exchange(due, {});
        if (!d)
            return false;
        d();
        return true;
    }
};

// What the sender's pieces report, in order.
struct RecordedReport {
    struct Raised {
        int code;
        QString text;
    };
    struct Lost {
        QString recipients;
        QString reason;
    };
    std::vector<Raised> errors;
    std::vector<Lost> givenUp;
    MailReport report{{[this](int16_t code, const QString& text) {
                           errors.push_back({code, text});
                       },
                       [this](const QString& recipients, const QString& reason) {
                           givenUp.push_back({recipients, reason});
                       }}};
};
