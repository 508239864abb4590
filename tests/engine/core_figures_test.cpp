// The figures beside the millisecond ones: microseconds, percentiles and the
// events that sinks receive, against the built-in queue manager.
#include <ctime>
#include <deque>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include "RecordingSink.h"
#include "core_EngineFixture.h"
#include "engine/ResultTableModel.h"
#include "engine/ResultsFile.h"
#include "metrics/ProbeTelemetry.h"

namespace {

// Ticks that step like SteppingTicks, and nanoseconds that make the round
// trips of a script: each start reading is followed by an end reading that
// lies the next scripted duration later.
class ScriptedTicks : public SteppingTicks {
  public:
    // Nanoseconds per round trip, taken from the front. Once the script has run out, a round trip
    // lasts 1000 ns, so a test may leave it empty.
    std::deque<int64_t> durations;
    // Start and end readings are told apart by started_ alone, so the engine must read in pairs;
    // one stray reading would shift the script from then on. With 412345 queued, the start gives
    // 5000000000, the end 5000412345, and now_ moves on to 5001412345. The extra 1000000 leaves a
    // gap of 1 ms that belongs to neither round trip.
    int64_t Nanoseconds() override {
        if (!started_) {
            started_ = true;
            return now_;
        }
        started_ = false;
        const int64_t d = durations.empty() ? 1000 : durations.front();
        if (!durations.empty())
            durations.pop_front();
        now_ += d + 1000000;
        return now_ - 1000000;
    }

  private:
    bool started_ = false;
    int64_t now_ = 5000000000;
};

class FiguresTest : public EngineTest {
  protected:
    // Builds the engine on the scripted ticks, with a fixed clock and a sleep that returns at
    // once. Times and file names can then be compared literally. The sink joins here so that it
    // hears the first run_start.
    void SetUp() override {
        engine = std::make_unique<MeasurementEngine>(view, &mail, scripted);
        engine->setClock([] { return FixedTime(); });
        engine->setSleep([](int) {});
        engine->AddPointSink(&sink);
    }
    // The sink is a member of this class and the engine belongs to the base, so the sink is
    // destroyed first. Taking it out here keeps the engine from holding a pointer to a dead
    // object.
    void TearDown() override { engine->RemovePointSink(&sink); }

    // Lets the event loop run until done() or a second has passed.
    template <typename Done>
    bool Await(Done done) {
        // The deadline runs on real time, not on the scripted nanoseconds, which move on only when
        // read. done() is asked again at the end, so a condition met in the last round counts.
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    ScriptedTicks scripted;
    RecordingSink sink;
};

TEST_F(FiguresTest, MicrosecondsBesideTheMillisecondsAndPercentilesAtMostTwiceASecond) {
    // Three round trips for the counted run and one of 95 s for the later ping. The digits below a
    // microsecond exercise the rounding: 1200499 ns must give 1200, and 388500 ns must give 389.
    scripted.durations = {412345, 1200499, 388500, 95000000000};
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 3;
    Use(p);
    engine->Start();
    engine->RunCounted();
    const ResultTableModel& t = engine->Results();
    ASSERT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.ResponseMicroseconds(0), 412);
    EXPECT_EQ(t.ResponseMicroseconds(1), 1200);  // 1200.499 rounds down
    EXPECT_EQ(t.ResponseMicroseconds(2), 389);   // 388.5 rounds up
    EXPECT_EQ(t.CellText(0, 2), "5 ms") << "the shown figure still comes from the ticks";

    const ResponseFigures f = engine->Figures();
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.minUs, 389);
    EXPECT_EQ(f.maxUs, 1200);
    EXPECT_EQ(f.p50Us, 412);
    // The first point showed at once; the burst after it waits for the refresh.
    EXPECT_EQ(view.p50Text, "0.412 ms");
    EXPECT_EQ(view.percentileUpdates, 2);  // the Clear of the columns, then the first point
    // The second and third points came within the refresh period, so their figures reach the view
    // from the event loop, in one update. With three points, p99 and p99.9 both fall on the
    // largest, 1200 us.
    ASSERT_TRUE(Await([&] { return view.p99Text == "1.200 ms"; }));
    EXPECT_EQ(view.p50Text, "0.412 ms");
    EXPECT_EQ(view.p999Text, "1.200 ms");
    EXPECT_EQ(view.percentileUpdates, 3);

    // A point of 95 s: its label has whole seconds in milliseconds.
    engine->MQPing();
    ASSERT_TRUE(Await([&] { return view.p999Text == "95000.000 ms"; }));
    EXPECT_EQ(view.percentileUpdates, 4);

    engine->NewResults();
    EXPECT_EQ(engine->Figures().count, 0);
    EXPECT_EQ(view.p50Text, "");
    EXPECT_EQ(view.p999Text, "");
}

TEST_F(FiguresTest, ATimerDrivenRunRefreshesThePercentilesAtMostTwiceASecond) {
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 0;  // until stopped
    Use(p);
    const int before = view.percentileUpdates;
    QElapsedTimer t;
    t.start();
    engine->Start();
    while (t.elapsed() < 1200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    engine->Halt();
    const int updates = view.percentileUpdates - before;
    EXPECT_GT(engine->Figures().count, 20);
    EXPECT_GE(updates, 2);
    // Updates at 0, 500 and 1000 ms make three in a run of 1200 ms, and the bound gives 1 + 1200 /
    // 500 = 3. The stopwatch starts before the run and is read after it, so a slow machine raises
    // the bound along with the updates.
    EXPECT_LE(updates, 1 + static_cast<int>(t.elapsed() / 500)) << "at once, then every 500 ms";
}

TEST_F(FiguresTest, SinksHearOfRunsPointsAndFailuresInTheirOrder) {
    scripted.durations = {700000, 800000, 900000};
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 3;
    p.QueueManager = "";
    Use(p);
    engine->Start();
    engine->RunCounted();
    engine->Halt();

    // The sender queue is gone: every put fails from now on.
    ProfileSettings broken = engine->ActiveProfile();
    broken.SenderQueue = "NO.SUCH.QUEUE";
    broken.ReconnectRequired = true;
    broken.NoOfPUT_GET = 2;
    engine->ActiveProfile() = broken;
    engine->Start();
    engine->RunCounted();
    engine->Pause();
    engine->Pause();  // resumed
    engine->Halt();

    // For the sinks a pause ends a run and a resume starts another, so two calls of Start lead to
    // three pairs of run_start and run_end. A failed put yields a failure and no point.
    EXPECT_EQ(sink.kinds,
              QStringList({"run_start", "point", "point", "point", "run_end", "run_start",
                           "failure", "failure", "run_end", "run_start", "run_end"}));
    ASSERT_EQ(sink.points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const PointEvent& e = sink.points[i];
        EXPECT_EQ(e.probe, (ProbeLabels{"Test", "", "SYSTEM.DEFAULT.LOCAL.QUEUE",
                                        "SYSTEM.DEFAULT.LOCAL.QUEUE"}));
        EXPECT_EQ(e.responseUs, 700 + 100 * static_cast<int64_t>(i));
        EXPECT_EQ(e.responseUs, engine->Results().ResponseMicroseconds(static_cast<int>(i)));
        // The milliseconds come from the stepping ticks and stay at 5 whatever the script says, so
        // 700 us beside 5 ms is expected here.
        EXPECT_EQ(e.responseMs, 5u);
        EXPECT_EQ(e.bytes, 100);
        EXPECT_EQ(e.utcMicros, FixedTime().toMSecsSinceEpoch() * 1000);
        EXPECT_EQ(e.library, ServingLibrary::BuiltIn);
        EXPECT_FALSE(e.pinged);
    }
    // Entries 0 and 1 are the first run, 2 and 3 the failing one, 4 and 5 the resumed one. The odd
    // entries are the ends, where the totals are checked.
    ASSERT_EQ(sink.runs.size(), 6u);
    EXPECT_EQ(sink.runs[0].plannedPoints, 3);
    EXPECT_FALSE(sink.runs[0].resumed);
    EXPECT_EQ(sink.runs[1].points, 3);
    EXPECT_EQ(sink.runs[1].failures, 0);
    EXPECT_EQ(sink.runs[1].statistics.count, 3);
    EXPECT_EQ(sink.runs[1].statistics.p50Us, 800);
    EXPECT_EQ(sink.runs[3].points, 0);
    EXPECT_EQ(sink.runs[3].failures, 2);
    EXPECT_EQ(sink.runs[3].statistics.failures, 2) << "since the last Clear";
    EXPECT_TRUE(sink.runs[4].resumed);

    ASSERT_EQ(sink.failures.size(), 2u);
    const FailureEvent& f = sink.failures[0];
    EXPECT_EQ(f.stage, "put");
    EXPECT_EQ(f.reason, 2085);
    EXPECT_EQ(f.reasonName, "MQRC_UNKNOWN_OBJECT_NAME");
    EXPECT_EQ(f.queue, "NO.SUCH.QUEUE");
    EXPECT_EQ(f.probe.senderQueue, "NO.SUCH.QUEUE");
    EXPECT_EQ(engine->Figures().failures, 2);
    EXPECT_EQ(sink.checkpoints, 0);
    EXPECT_EQ(sink.finishes, 0);
    engine->Unload();
    EXPECT_EQ(sink.finishes, 1);
}

TEST_F(FiguresTest, NotificationOutcomesAndAutosavesReachTheSinks) {
    ProfileSettings p = LoopProfile();
    p.EnableEMailNotification = true;
    p.EMail = "ops@example.org";
    p.ResponseLimit = 0;  // every point of 5 ms exceeds it
    p.AutoSaveResult = true;
    p.AutoSaveNo = 2;
    Use(p);
    engine->State().MailAvailable = true;
    engine->MQPing();
    mail.sendAnswer = false;
    engine->MQPing();
    mail.throwText = "connection lost";
    engine->MQPing();
    mail.throwText.clear();
    mail.duringSend = [&] {
        mail.listener.error(IMailSender::ErrQueueFull, "40 mails (8.0 MiB) already wait");
    };
    engine->MQPing();
    ASSERT_EQ(sink.notifications.size(), 4u);
    EXPECT_EQ(sink.notifications[3].result, "dropped");
    EXPECT_EQ(sink.notifications[3].error, "40 mails (8.0 MiB) already wait");
    EXPECT_EQ(sink.notifications[0].result, "sent");
    EXPECT_EQ(sink.notifications[1].result, "refused");
    EXPECT_EQ(sink.notifications[2].result, "failed");
    EXPECT_EQ(sink.notifications[2].error, "connection lost");
    EXPECT_EQ(sink.notifications[2].responseMs, 5u);
    EXPECT_EQ(sink.kinds.mid(0, 2), QStringList({"point", "notification"}));
    EXPECT_EQ(sink.checkpoints, 2) << "one autosave after every second point";
}

// Back to back, the sinks hear of a point while the next one is out; what
// follows the point (its mail) and the end of the run still come after it.
TEST_F(FiguresTest, ACountedRunTellsTheSinksEveryPointBeforeWhatFollowsIt) {
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 3;
    p.EnableEMailNotification = true;
    p.EMail = "ops@example.org";
    p.ResponseLimit = 0;
    Use(p);
    engine->State().MailAvailable = true;
    engine->Start();
    engine->RunCounted();
    engine->Halt();
    EXPECT_EQ(sink.kinds, QStringList({"run_start", "point", "notification", "point",
                                       "notification", "point", "notification", "run_end"}));

    // Without a mail, the last point is told of when the run ends.
    sink.kinds.clear();
    engine->ActiveProfile().EnableEMailNotification = false;
    engine->Start();
    engine->RunCounted();
    EXPECT_EQ(sink.kinds, QStringList({"run_start", "point", "point", "point"}));
    engine->Halt();
    EXPECT_EQ(sink.kinds.size(), 5);

    engine->RemovePointSink(&sink);

    // Stopped while its first point is out, the run has told of that point
    // when it returns (the run ends later, as the program ends).
    ActingView stopping;
    MeasurementEngine e(stopping, nullptr, scripted);
    e.setSleep([](int) {});
    e.AddPointSink(&sink);
    e.Settings().ActiveProfile = "Test";
    e.ActiveProfile() = p;
    e.ShowResultColumns();
    e.Start();
    sink.kinds.clear();
    stopping.trigger = "Getting";
    stopping.action = [&e] { e.RequestStop(); };
    e.RunCounted();
    EXPECT_EQ(sink.kinds, QStringList({"point"}));
    e.RemovePointSink(&sink);
    engine->AddPointSink(&sink);
}

TEST_F(FiguresTest, UnusableTelemetrySettingsAreReportedAndTheRunGoesOn) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("a-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 2;
    Use(p);
    engine->Settings().JsonLinesFolder = dir.filePath("a-file/sub");
    engine->Settings().MetricsAddress = "probe:9464";
    engine->Settings().PushgatewayURL = "gateway:9091";
    engine->ConfigureTelemetry();
    engine->Start();
    engine->RunCounted();
    EXPECT_EQ(engine->PointCount(), 2);
    ASSERT_EQ(view.problems.size(), 3) << view.problems.join('|').toStdString();
    EXPECT_TRUE(view.problems[0].startsWith("unusable metrics address \"probe:9464\""));
    EXPECT_TRUE(view.problems[1].startsWith("unusable Pushgateway URL \"gateway:9091\""));
    EXPECT_TRUE(
        view.problems[2].contains(dir.filePath("a-file/sub/Test ") +
                                  FixedTime().toUTC().toString("yyyy-MM-dd'T'HHmmss'Z'") +
                                  ".jsonl"))
        << view.problems[2].toStdString();
    EXPECT_TRUE(view.problems[2].contains("Not a directory"));
    // In the window each also becomes a program row (the last column).
    const ResultTableModel& t = engine->Results();
    QStringList messages;
    for (int r = 0; r < t.RowCount(); ++r) {
        if (t.IsProgramMessage(r))
            messages << t.CellText(r, t.VisibleColumnCount() - 1);
    }
    EXPECT_EQ(messages, view.problems);
}

// The login of a Pushgateway URL reaches no problem text, no program row
// and no results file.
TEST_F(FiguresTest, APushgatewayLoginAppearsInNoText) {
    quint16 refused = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        refused = probe.serverPort();
    }
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 2;
    Use(p);
    engine->Settings().PushgatewayURL =
        QStringLiteral("http://probe:s3cret@127.0.0.1:%1").arg(refused);
    engine->ConfigureTelemetry();
    engine->Start();
    engine->RunCounted();
    engine->Halt();
    engine->Telemetry()->Finish();
    ASSERT_FALSE(view.problems.isEmpty());
    EXPECT_TRUE(view.problems.first().contains(
        QStringLiteral("push to http://127.0.0.1:%1/metrics/job/kavelin/instance/").arg(refused)))
        << view.problems.first().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(engine->SaveToFile(dir.filePath("results.txt")));
    const QByteArray saved = ReadAll(dir.filePath("results.txt"));
    EXPECT_TRUE(saved.contains("Connection refused")) << "the push failures are rows";
    for (const QString& text : view.problems + QStringList{QString::fromUtf8(saved)}) {
        EXPECT_FALSE(text.contains("s3cret")) << text.toStdString();
        EXPECT_FALSE(text.contains("probe@")) << text.toStdString();
    }
}

// A profile's own metrics address takes the place of the application's.
TEST_F(FiguresTest, AProfileServesMetricsOnItsOwnAddress) {
    QTcpServer app, own;
    ASSERT_TRUE(app.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(own.listen(QHostAddress::LocalHost, 0));
    const quint16 appPort = app.serverPort(), ownPort = own.serverPort();
    app.close();
    own.close();
    ProfileSettings p = LoopProfile();
    engine->Settings().MetricsAddress = QStringLiteral("127.0.0.1:%1").arg(appPort);
    for (const bool hasOwn : {false, true}) {
        p.MetricsAddress = hasOwn ? QStringLiteral("127.0.0.1:%1").arg(ownPort) : QString();
        Use(p);
        engine->ConfigureTelemetry();
        ASSERT_NE(engine->Telemetry(), nullptr);
        EXPECT_EQ(engine->Telemetry()->MetricsPort(), hasOwn ? ownPort : appPort);
    }
    EXPECT_TRUE(view.problems.isEmpty()) << view.problems.join('|').toStdString();
}

TEST_F(FiguresTest, EachNewRunGetsAJsonLinesFileOfItsOwnInTheFolder) {
    // Five hours behind UTC, so that a local time in the name cannot pass.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "EST5");
    tzset();
    const auto restoreZone = qScopeGuard([&] {
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
        tzset();
    });
    QTemporaryDir dir;
    ProfileSettings p = LoopProfile();
    p.ProfileName = "Night/run";
    p.NoOfPUT_GET = 2;
    Use(p);
    engine->Settings().JsonLinesFolder = dir.path();
    engine->ConfigureTelemetry();
    ASSERT_NE(engine->Telemetry(), nullptr);
    engine->Start();
    engine->RunCounted();
    engine->Pause();
    engine->Pause();  // resumed: the same file
    engine->Halt();
    engine->Unload();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join('|').toStdString();
    EXPECT_EQ(files.first(), FileNamePart("Night/run") + " 2024-03-07T140502Z.jsonl");
    QFile f(dir.filePath(files.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 7);  // six events and the end of the last line
    EXPECT_TRUE(lines[0].contains("\"event\":\"run_start\""));
    EXPECT_TRUE(lines[1].contains("\"event\":\"point\""));
    EXPECT_TRUE(lines[5].contains("\"event\":\"run_end\""));
    EXPECT_TRUE(lines[6].isEmpty());
    EXPECT_TRUE(view.problems.isEmpty()) << view.problems.join('|').toStdString();
}

}  // namespace
