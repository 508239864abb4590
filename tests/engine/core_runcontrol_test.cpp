// The run control on its own: its points are scripted, so that what happens
// while one is out is decided by the test, not by a queue manager.
#include <functional>
#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include "RecordingSink.h"
#include "data_QtPrinters.h"
#include "engine/HeadlessView.h"
#include "engine/MQWorker.h"
#include "engine/RunControl.h"
#include "engine/SettingsSession.h"
#include "engine/TelemetryFeed.h"

namespace {

// A run of scripted points: `during` runs while a point is out.
struct ScriptedRun {
    ScriptedRun()
        : feed(
              session, [] { return int64_t{0}; }, [](const QString&, bool) {}),
          run(view, session, feed,
              {[this] { Measure(); }, [this] { return out; }, [] { return true; },
               [this] { ++stopWaits; }}) {
        session.Settings().ActiveProfile = "Test";
        session.Profile().SenderQueue = "Q.OUT";
        session.Profile().RecieverQueue = "Q.IN";
        session.Profile().ReconnectRequired = false;
        run.setSleep([this](int ms) { sink.kinds << QStringLiteral("wait %1").arg(ms); });
        QObject::connect(&run, &RunControl::stopped, [this] { ++stopped; });
        feed.AddSink(&sink);
    }

    // A point as the cycle makes it: a point held back for the sinks is told
    // of while this one is out, and this one when it has ended.
    void Measure() {
        out = true;
        sink.kinds << "out";
        feed.Flush();
        if (during)
            during();
        out = false;
        feed.Record(1000, true);
        feed.PointMeasured(PointOutcome{}, 1, 1000, 100, ServingLibrary::BuiltIn);
    }

    HeadlessView view;
    SettingsSession session;
    RecordingSink sink;
    TelemetryFeed feed;
    RunControl run;
    bool out = false;
    std::function<void()> during;
    int stopWaits = 0;
    int stopped = 0;
};

// Back to back only when the wait rounds to no wait at all: a point held for
// the next one is told of a whole wait late otherwise.
TEST(RunControl, ACountedRunHoldsAPointForTheNextOnlyWithoutAWait) {
    ScriptedRun s;
    const struct {
        int32_t wait;
        QStringList kinds;
    } cases[] = {
        {0, {"out", "out", "point", "out", "point", "point"}},
        {50, {"out", "out", "point", "out", "point", "point"}},
        {100, {"out", "point", "wait 100", "out", "point", "wait 100", "out", "point", "wait 100"}},
        {250, {"out", "point", "wait 200", "out", "point", "wait 200", "out", "point", "wait 200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        s.sink.kinds.clear();
        s.session.Profile().NoOfPUT_GET = 3;
        s.session.Profile().MeasureWaitInterval = c.wait;
        s.run.RunCounted({}, {});
        EXPECT_EQ(s.sink.kinds, c.kinds);
    }
}

// What a call made while the timer's point is out leaves once it has ended.
TEST(RunControl, WhatHappensWhileAPointIsOutDecidesTheTimerAfterIt) {
    const struct {
        const char* name;
        std::function<void(RunControl&)> act;
        bool running;
        bool timerActive;
        int interval;  // when active
        int stopWaits;
        int stopped;
    } cases[] = {
        {"nothing", [](RunControl&) {}, true, true, 1 + 200, 0, 0},
        {"stop", [](RunControl& r) { r.RequestStop(); }, false, false, 0, 1, 1},
        {"close", [](RunControl& r) { r.Close(); }, false, false, 0, 1, 0},
        {"pause", [](RunControl& r) { r.Pause(); }, false, false, 0, 0, 0},
        {"start anew", [](RunControl& r) { r.Start(); }, true, true, 1, 0, 0},
        {"clear", [](RunControl& r) { r.HaltIfArmed(); }, false, false, 0, 0, 0},
        // Ticks never nest: a tick delivered while the point is out is ignored.
        {"tick", [](RunControl& r) { r.OnIntervalTimer(); }, true, true, 1 + 200, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRun fresh;  // a stop or a close is for good
        fresh.session.Profile().MeasureWaitInterval = 200;
        ASSERT_TRUE(fresh.run.Start());
        int points = 0;
        int stoppedWhileOut = 0;
        fresh.during = [&] {
            ++points;
            c.act(fresh.run);
            stoppedWhileOut = fresh.stopped;
        };
        fresh.run.OnIntervalTimer();
        EXPECT_EQ(points, 1);
        EXPECT_EQ(stoppedWhileOut, 0);
        EXPECT_EQ(fresh.run.Running(), c.running);
        EXPECT_EQ(fresh.run.TimerActive(), c.timerActive);
        if (c.timerActive) {
            EXPECT_EQ(fresh.run.TimerInterval(), c.interval);
        }
        EXPECT_EQ(fresh.stopWaits, c.stopWaits);
        EXPECT_EQ(fresh.stopped, c.stopped);
        EXPECT_EQ(fresh.sink.kinds.first(), "run_start");
        EXPECT_EQ(fresh.sink.kinds.contains("run_end"), !c.running);
    }
}

}  // namespace
