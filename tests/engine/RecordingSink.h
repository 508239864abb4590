/*
 * Stands in for a real listener of point events in tests: it stores a copy of each event in a list
 * for its type, so a test can check order and contents afterwards.
 */
#pragma once

#include <vector>

#include <QStringList>

#include "metrics/PointEvents.h"

// Keeps every event it hears; `kinds` names them in the order they came.
class RecordingSink : public IPointSink {
  public:
    QStringList kinds;
    // A run that starts and ends adds two entries here; `kinds` tells which is which.
    std::vector<RunEvent> runs;
    std::vector<PointEvent> points;
    std::vector<FailureEvent> failures;
    std::vector<NotificationEvent> notifications;
    // Checkpoints and finishes are counted without an entry in `kinds`.
    int checkpoints = 0;
    int finishes = 0;
    void RunStarted(const RunEvent& r) override {
        kinds << "run_start";
        runs.push_back(r);
    }
    void RunEnded(const RunEvent& r) override {
        kinds << "run_end";
        runs.push_back(r);
    }
    void PointMeasured(const PointEvent& p) override {
        kinds << "point";
        points.push_back(p);
    }
    void PointFailed(const FailureEvent& f) override {
        kinds << "failure";
        failures.push_back(f);
    }
    void Notified(const NotificationEvent& n) override {
        kinds << "notification";
        notifications.push_back(n);
    }
    void Checkpoint() override { ++checkpoints; }
    void Finish() override { ++finishes; }
};
