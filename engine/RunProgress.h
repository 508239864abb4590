#pragma once

#include <cstdint>
#include <cstdio>

#include <QString>

#include "metrics/PointEvents.h"

// What an unattended run has measured so far: the points that succeeded and
// failed, the reason of the last failure, the last time and the average. It
// gives the exit status its grounds and, on a terminal, shows one line that
// every point rewrites.
class RunProgress : public IPointSink {
  public:
    // total: the points of a counted run; 0 for a scheduled run.
    explicit RunProgress(int64_t total) : total_(total) {}

    // After every point the line goes to `terminal` (null: nowhere), cut to
    // `columns` - 1 characters so that it never wraps (0: not cut).
    void ShowOn(FILE* terminal, int columns);
    // Ends the shown line, so that what follows starts on a line of its own.
    void EndLine();

    int64_t Succeeded() const { return succeeded_; }
    int64_t Failed() const { return failed_; }
    // "put 2085 MQRC_UNKNOWN_OBJECT_NAME", "data: <why>"; empty before a failure.
    QString LastFailure() const { return lastFailure_; }
    // "Point 3 of 10, failures 1, last 4 ms, average 3.5 ms; last failure: get 2033
    // MQRC_NO_MSG_AVAILABLE" ("Point 3, ..." for a scheduled run).
    QString Line() const;

    void RunStarted(const RunEvent&) override {}
    void RunEnded(const RunEvent&) override {}
    void PointMeasured(const PointEvent& point) override;
    void PointFailed(const FailureEvent& failure) override;
    void Notified(const NotificationEvent&) override {}
    void Checkpoint() override {}
    void Finish() override {}

  private:
    void Show();

    int64_t total_;
    int64_t succeeded_ = 0;
    int64_t failed_ = 0;
    int64_t sumMs_ = 0;
    uint32_t lastMs_ = 0;
    QString lastFailure_;
    FILE* terminal_ = nullptr;
    int columns_ = 0;
    bool shown_ = false;
};

// The columns of the terminal behind `stream`; 0 when it is none or does not say.
int TerminalColumns(FILE* stream);
