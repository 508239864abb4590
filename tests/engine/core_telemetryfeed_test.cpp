// The feed of the point sinks on its own: what each event carries.
#include <gtest/gtest.h>

#include "RecordingSink.h"
#include "data_QtPrinters.h"
#include "engine/MQWorker.h"
#include "engine/SettingsSession.h"
#include "engine/TelemetryFeed.h"

namespace {

// A run's end counts the points of that run only (not one whose run was
// started anew while it was out), and every event names the probe as the
// profile is when it happens, though the labels are made again only then.
TEST(TelemetryFeed, EventsCarryTheRunsOwnCountsAndTheProfileAsItIsNow) {
    SettingsSession session;
    session.Settings().ActiveProfile = " Test ";
    session.Profile().QueueManager = "QM1";
    session.Profile().SenderQueue = "Q.OUT";
    session.Profile().RecieverQueue = "Q.IN";
    int64_t now = 1000;
    TelemetryFeed feed(
        session, [&now] { return now++; }, [](const QString&, bool) {});
    RecordingSink sink;
    feed.AddSink(&sink);

    feed.RunChanged(true, false);
    feed.Record(1500, true);
    feed.PointMeasured(PointOutcome{}, 2, 1500, 100, ServingLibrary::BuiltIn);
    feed.Record(2500, false);
    feed.PointFailed("put", 2085, "Q.OUT", QString(), ServingLibrary::BuiltIn);
    session.Profile().SenderQueue = "Q.OTHER";
    feed.Notified("sent", QString(), 3);
    feed.RunChanged(false, false);
    feed.RunChanged(true, true);

    ASSERT_EQ(sink.kinds, QStringList({"run_start", "point", "failure", "notification", "run_end",
                                       "run_start"}));
    EXPECT_EQ(sink.points[0].probe, (ProbeLabels{"Test", "QM1", "Q.OUT", "Q.IN"}));
    EXPECT_EQ(sink.notifications[0].probe, (ProbeLabels{"Test", "QM1", "Q.OTHER", "Q.IN"}));
    EXPECT_EQ(sink.failures[0].stage, "put");
    EXPECT_EQ(sink.failures[0].reasonName, "MQRC_UNKNOWN_OBJECT_NAME");
    const RunEvent& end = sink.runs[1];
    EXPECT_EQ(end.points, 1);
    EXPECT_EQ(end.failures, 1);
    EXPECT_EQ(end.statistics.count, 2);  // the statistics hold every point since the Clear
    EXPECT_EQ(end.statistics.failures, 1);
    EXPECT_EQ(end.probe.senderQueue, "Q.OTHER");
    const RunEvent& resumed = sink.runs[2];
    EXPECT_TRUE(resumed.resumed);
    EXPECT_EQ(resumed.points, 0);
    EXPECT_EQ(resumed.failures, 0);
    // An event without a time of its own is stamped by the clock.
    EXPECT_EQ(sink.runs[0].utcMicros, 1000);
    EXPECT_EQ(sink.failures[0].utcMicros, 1001);
    EXPECT_EQ(sink.notifications[0].utcMicros, 1002);
}

}  // namespace
