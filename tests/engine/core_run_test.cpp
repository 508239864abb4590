// The run controller: Start, Pause, Halt, Clear, the wait and the timer.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "core_EngineFixture.h"
#include "engine/ResultTableModel.h"
#include "engine/clsHistoryMonitor.h"
#include "settings/Paths.h"

namespace {

const QString kMisspelt = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUEX");

// ToolState gives 1 for a key that was switched on, 0 for one switched off and -1 while the engine
// has not set it. During a run, Pause is the one of these four that is on.
void ExpectRunToolbar(const HeadlessView& v) {
    EXPECT_EQ(v.ToolState(ToolKey::keyStart), 0);
    EXPECT_EQ(v.ToolState(ToolKey::keyPause), 1);
    EXPECT_EQ(v.ToolState(ToolKey::keyNew), 0);
    EXPECT_EQ(v.ToolState(ToolKey::keySave), 0);
}

void ExpectIdleToolbar(const HeadlessView& v) {
    EXPECT_EQ(v.ToolState(ToolKey::keyStart), 1);
    EXPECT_EQ(v.ToolState(ToolKey::keyPause), 0);
    EXPECT_EQ(v.ToolState(ToolKey::keyNew), 1);
    EXPECT_EQ(v.ToolState(ToolKey::keySave), 1);
}

}  // namespace

// Unattended runs keep only the last status texts, oldest first.
TEST(HeadlessViewTest, KeepsTheLastStatusTextsInOrder) {
    // Five texts more than the view keeps are written, so texts 0 to 4 must have dropped out and
    // the list begins with "5". After clearing, the view must take new texts as before.
    HeadlessView view;
    EXPECT_EQ(view.LastStatus(), QString());
    const int extra = 5;
    for (int i = 0; i < HeadlessView::kStatusTexts + extra; ++i)
        view.SetStatusText(QString::number(i));
    const QStringList texts = view.StatusTexts();
    ASSERT_EQ(texts.size(), HeadlessView::kStatusTexts);
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(texts[i], QString::number(i + extra)) << "at " << i;
    EXPECT_EQ(view.LastStatus(), QString::number(HeadlessView::kStatusTexts + extra - 1));
    view.ClearStatusTexts();
    EXPECT_TRUE(view.StatusTexts().isEmpty());
    view.SetStatusText("again");
    EXPECT_EQ(view.StatusTexts(), QStringList{"again"});
    EXPECT_EQ(view.LastStatus(), "again");
}

TEST_F(EngineTest, StartRefusesWithoutProfileOrQueues) {
    ProfileSettings p = LoopProfile();
    Use(p);
    // Blanks count as no name. The queues are still valid here, so the message can come from the
    // profile check alone; the queues are emptied once the profile is named again.
    engine->Settings().ActiveProfile = "  ";
    engine->Start();
    EXPECT_EQ(view.LastStatus(), "No profile selected as active");

    engine->Settings().ActiveProfile = "Test";
    engine->ActiveProfile().SenderQueue = "";
    engine->ActiveProfile().RecieverQueue = "";
    engine->Start();
    EXPECT_EQ(view.LastStatus(), "You need to specify both Sender and Reviever queues.");
    EXPECT_FALSE(engine->Running());
    EXPECT_FALSE(engine->TimerActive());
    EXPECT_EQ(view.ToolState(ToolKey::keyStart), -1);
    EXPECT_EQ(view.ToolState(ToolKey::keyPause), -1);
}

TEST_F(EngineTest, StartArmsTheTimerAtOnceAndResumeAtTheWaitInterval) {
    ProfileSettings p = LoopProfile();
    p.MeasureWaitInterval = 300;
    Use(p);
    engine->Start();
    EXPECT_TRUE(engine->Running());
    EXPECT_TRUE(engine->TimerActive());
    EXPECT_EQ(engine->TimerInterval(), 1);
    ExpectRunToolbar(view);

    engine->OnIntervalTimer();
    EXPECT_EQ(engine->PointCount(), 1);
    // The wait after the point is the timer's next period: nothing sleeps
    // in the handler, and nothing ticks in 1 ms steps through the wait.
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(engine->TimerActive());
    EXPECT_EQ(engine->TimerInterval(), 301);
    engine->Pause();
    EXPECT_FALSE(engine->Running());
    EXPECT_FALSE(engine->TimerActive());
    ExpectIdleToolbar(view);

    view.ClearStatusTexts();
    engine->Pause();  // resume
    EXPECT_TRUE(engine->Running());
    EXPECT_EQ(engine->TimerInterval(), 300);
    EXPECT_EQ(engine->PointCount(), 0);
    ExpectRunToolbar(view);
    EXPECT_TRUE(view.StatusTexts().isEmpty());  // no rebuild of the data

    engine->Halt();
    EXPECT_FALSE(engine->TimerActive());
    ExpectIdleToolbar(view);
    engine->ActiveProfile().MeasureWaitInterval = 0;
    engine->Pause();
    EXPECT_EQ(engine->TimerInterval(), 1);  // a period of 0 would spin
}

TEST_F(EngineTest, CountLimitCountsSuccessfulPointsOnly) {
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 3;
    Use(p);
    int cycles = 0;
    // pointFinished comes after failed cycles too, so it can set up the next one. Cycle 1 succeeds
    // and installs the misspelt queue; 2 fails and puts the right one back; 3 and 4 succeed.
    // ReconnectRequired is set after cycles 1 and 2 so that both changes of queue are taken up,
    // and is off from the end of cycle 3. Four cycles thus give three points.
    QObject::connect(engine.get(), &MeasurementEngine::pointFinished, [&] {
        ++cycles;
        // The second cycle fails: its sender queue is misspelt.
        engine->ActiveProfile().SenderQueue =
            cycles == 1 ? kMisspelt : QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUE");
        engine->ActiveProfile().ReconnectRequired = cycles <= 2;
    });
    engine->Start();
    for (int tick = 0; tick < 4; ++tick)
        engine->OnIntervalTimer();
    EXPECT_EQ(cycles, 4);
    EXPECT_EQ(engine->PointCount(), 3);
    EXPECT_TRUE(engine->Running());
    engine->OnIntervalTimer();  // fifth tick: the count is reached
    EXPECT_EQ(cycles, 4);
    EXPECT_FALSE(engine->Running());
    EXPECT_FALSE(engine->TimerActive());
    ExpectIdleToolbar(view);
}

TEST_F(EngineTest, TimerDrivenRunEndsByItselfAfterTheCount) {
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 3;
    Use(p);
    QEventLoop loop;
    QObject::connect(engine.get(), &MeasurementEngine::runStateChanged, &loop, [&](bool running) {
        if (!running)
            loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(20000);
    engine->Start();
    loop.exec();
    // A single-shot timer is inactive once it has fired, so an active guard proves that the end of
    // the run, not the 20 s limit, left the loop.
    ASSERT_TRUE(guard.isActive()) << "the run did not end";
    EXPECT_EQ(engine->PointCount(), 3);
    EXPECT_EQ(engine->Results().RowCount(), 3);
    EXPECT_EQ(view.autoSizeCalls > 0, true);
}

TEST_F(EngineTest, PointsNeverOverlap) {
    // A view that presses the timer and MQPing while a point is out.
    class PressingView : public HeadlessView {
      public:
        MeasurementEngine* engine = nullptr;
        bool sawPointOut = false;
        void SetStatusText(const QString& text) override {
            HeadlessView::SetStatusText(text);
            if (engine && text.startsWith("Getting")) {
                sawPointOut = engine->PointInProgress();
                // Both calls re-enter the engine from inside the point that wrote this text. They
                // must return without a point of their own; otherwise finished and the row count
                // would exceed 1.
                engine->OnIntervalTimer();
                engine->MQPing();
            }
        }
    };
    // Declared before the engine that refers to it, so that the view is destroyed after the
    // engine. The other tests with a view of their own keep this order.
    PressingView pressing;
    MeasurementEngine e(pressing, nullptr, ticks);
    e.setSleep([](int) {});
    pressing.engine = &e;
    e.Settings().ActiveProfile = "Test";
    e.ActiveProfile() = LoopProfile();
    e.ShowResultColumns();
    int finished = 0;
    QObject::connect(&e, &MeasurementEngine::pointFinished, [&] { ++finished; });
    e.MQPing();
    EXPECT_TRUE(pressing.sawPointOut);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(e.Results().RowCount(), 1);
    EXPECT_FALSE(e.PointInProgress());
}

TEST_F(EngineTest, RunRestartedWhileAPointIsOutStartsAfreshWithItsOwnData) {
    ActingView restarting;
    MeasurementEngine e(restarting, nullptr, ticks);
    e.setSleep([](int) {});
    e.Settings().ActiveProfile = "Test";
    e.ActiveProfile() = LoopProfile();
    e.ShowResultColumns();
    e.Start();
    ASSERT_EQ(e.State().MessageData.size(), 100u);
    // Stop and Start pressed while the get of a point is still out, with a
    // profile change that asks for new data in between.
    restarting.trigger = "Getting";
    // Runs inside the point, when a status text begins with the trigger. The old point then
    // returns to an engine that is running again, so Running() alone could not tell that it
    // belongs to the earlier run. By then Start has built 40 bytes in place of 100, and the
    // returning point must leave them as they are.
    restarting.action = [&e] {
        e.Pause();
        e.ActiveProfile().MessageDataSize = 40;
        e.ActiveProfile().ReconnectRequired = true;
        e.Start();
    };
    e.OnIntervalTimer();
    EXPECT_EQ(e.Results().RowCount(), 1);  // the point of the first run is kept
    EXPECT_TRUE(e.Running());
    EXPECT_EQ(e.PointCount(), 0) << "a point of the earlier run counts for the new one";
    EXPECT_EQ(e.State().MessageData.size(), 40u) << "the data Start built was overwritten";
    e.Halt();
}

TEST_F(EngineTest, PointOutWhileTheResultsAreClearedDoesNotLandInTheNewSet) {
    // The results are cleared (as the reload after the options dialog does)
    // while the get of a point is still out.
    ActingView clearing;
    clearing.trigger = "Getting";
    MeasurementEngine e(clearing, nullptr, ticks);
    e.setSleep([](int) {});
    e.Settings().ActiveProfile = "Test";
    ProfileSettings p = LoopProfile();
    p.HaltOnError = true;
    e.ActiveProfile() = p;
    e.ShowResultColumns();
    e.Start();
    // The trigger is set but the action is still empty, so this point is left undisturbed. It
    // gives the clear something to remove.
    e.MQPing();  // the first point goes through
    ASSERT_EQ(e.Results().RowCount(), 1);
    clearing.action = [&e] { e.NewResults(); };
    e.OnIntervalTimer();
    EXPECT_EQ(e.Results().RowCount(), 0);
    EXPECT_EQ(e.History().MaxIndex(), 0);
    EXPECT_EQ(e.State().AutosaveCounter, 0);
    EXPECT_TRUE(clearing.maxText.isEmpty());
    EXPECT_EQ(clearing.LastStatus(), "Ready.");
    EXPECT_FALSE(clearing.busy);
    EXPECT_FALSE(e.PointInProgress());

    // Likewise a failed get: it leaves no program row in the new set.
    DefineQueueManagerWithAnEmptyQueue("QMR");
    e.ActiveProfile().QueueManager = "QMR";
    e.ActiveProfile().RecieverQueue = "EMPTY.QUEUE";
    e.ActiveProfile().WaitInterval = 0;
    e.ActiveProfile().ReconnectRequired = true;
    // The view drops its action after running it, so it must be set again. An action still present
    // after the ping would mean that no text matched the trigger.
    clearing.action = [&e] { e.NewResults(); };
    e.MQPing();
    EXPECT_FALSE(clearing.action) << "the get was never reached";
    EXPECT_EQ(e.Results().RowCount(), 0);
    EXPECT_EQ(clearing.LastStatus(), "Ready.");
}

TEST_F(EngineTest, ClearEmptiesEverythingAndTheNextPointChecksAgain) {
    ProfileSettings p = LoopProfile();
    p.AutoSaveResult = true;
    // High enough that two points do not reach an autosave, which leaves the counter at 2 for
    // Clear to reset.
    p.AutoSaveNo = 100;
    Use(p);
    engine->MQPing();
    engine->MQPing();
    ASSERT_EQ(engine->State().AutosaveCounter, 2);
    engine->Clear();
    EXPECT_EQ(engine->Results().RowCount(), 0);
    EXPECT_EQ(engine->Results().columnCount(), 0);
    EXPECT_EQ(engine->History().MaxIndex(), 0);
    EXPECT_EQ(view.maxText, "");
    EXPECT_EQ(view.minText, "");
    EXPECT_EQ(view.averageText, "");
    EXPECT_EQ(view.ToolState(ToolKey::keySave), 0);
    EXPECT_EQ(engine->State().AutosaveCounter, 0);
    EXPECT_FALSE(engine->ConnectionChecked());
    EXPECT_EQ(view.scrollMax, 0);

    engine->NewResults();
    EXPECT_EQ(engine->Results().columnCount(), 10);
    view.ClearStatusTexts();
    engine->MQPing();
    EXPECT_EQ(view.StatusTexts().first(), "Checking Connection...");
    EXPECT_EQ(engine->History().MaxIndex(), 1);
}

TEST_F(EngineTest, ClearDuringARunStopsIt) {
    Use(LoopProfile());
    engine->Start();
    engine->Clear();
    EXPECT_FALSE(engine->Running());
    EXPECT_FALSE(engine->TimerActive());
    // Start is on again as after a halt, but Save stays off because the cleared table has nothing
    // to save; ExpectIdleToolbar would expect it on.
    EXPECT_EQ(view.ToolState(ToolKey::keyStart), 1);
    EXPECT_EQ(view.ToolState(ToolKey::keySave), 0);
}

TEST_F(EngineTest, TheTimerRestsWhileItsPointIsOut) {
    // A long get would otherwise be ticked through at the timer's period.
    ActingView watching;
    MeasurementEngine e(watching, nullptr, ticks);
    e.setSleep([](int) {});
    e.Settings().ActiveProfile = "Test";
    ProfileSettings p = LoopProfile();
    p.MeasureWaitInterval = 250;  // 200 ms: whole steps, halves to even
    e.ActiveProfile() = p;
    e.ShowResultColumns();
    e.Start();
    std::vector<bool> activeWhileOut;
    watching.trigger = "Getting";
    watching.action = [&] { activeWhileOut.push_back(e.TimerActive()); };
    e.OnIntervalTimer();
    EXPECT_EQ(activeWhileOut, std::vector<bool>({false}));
    EXPECT_TRUE(e.TimerActive());
    EXPECT_EQ(e.TimerInterval(), 201);

    // Cleared while the point is out: the run ends, and the timer stays off.
    watching.action = [&] { e.NewResults(); };
    e.OnIntervalTimer();
    EXPECT_FALSE(e.Running());
    EXPECT_FALSE(e.TimerActive());
    EXPECT_EQ(watching.ToolState(ToolKey::keyStart), 1);

    // Paused while out, and resumed: the resume's period holds, with the wait after it.
    e.ShowResultColumns();
    e.Start();
    watching.action = [&] {
        e.Pause();
        e.Pause();
    };
    e.OnIntervalTimer();
    EXPECT_TRUE(e.Running());
    EXPECT_EQ(e.TimerInterval(), 250);
    e.OnIntervalTimer();
    EXPECT_EQ(e.TimerInterval(), 450);
    e.Halt();
}

TEST_F(EngineTest, DoWaitRoundsToWholeStepsHalvesToEven) {
    const std::vector<std::pair<int32_t, int>> cases = {
        {1000, 10}, {40, 0}, {160, 2}, {50, 0}, {150, 2}, {250, 2}, {350, 4}, {0, 0}, {-500, 0}};
    for (const auto& [ms, steps] : cases) {
        sleeps.clear();
        engine->DoWait(ms);
        EXPECT_EQ(sleeps, steps == 0 ? std::vector<int>{} : std::vector<int>{steps * 100}) << ms;
    }
}

TEST_F(EngineTest, StopEndsAWaitAtOnce) {
    // The real sleep; a stop signal comes at once, and a timer that fires
    // after 2 s tells whether the 3 s wait ran on regardless.
    MeasurementEngine real(view, nullptr, ticks);
    bool waitedOn = false;
    QTimer::singleShot(0, &real, [&] { real.RequestStop(); });
    QTimer::singleShot(2000, &real, [&] { waitedOn = true; });
    real.DoWait(3000);
    EXPECT_FALSE(waitedOn);
    // A wait that starts after the stop does not wait at all.
    real.DoWait(3000);
    EXPECT_FALSE(waitedOn);
}

TEST_F(EngineTest, DefaultWaitKeepsEventsFlowing) {
    MeasurementEngine real(view, nullptr, ticks);  // the real 100 ms sleep
    int fired = 0;
    // A timer of 0 ms fires when events are next processed. No other event loop runs in this test,
    // so the shot has to come from DoWait itself.
    QTimer::singleShot(0, [&] { ++fired; });
    real.DoWait(100);
    EXPECT_EQ(fired, 1);
}

TEST_F(EngineTest, StopRequestTakesEffectOnlyAfterThePointInProgress) {
    ActingView stopping;
    MeasurementEngine e(stopping, nullptr, ticks);
    std::vector<int> waits;
    e.setSleep([&](int ms) { waits.push_back(ms); });
    stopping.trigger = "Putting";
    stopping.action = [&e] { e.RequestStop(); };
    e.Settings().ActiveProfile = "Test";
    ProfileSettings p = LoopProfile();
    p.MeasureWaitInterval = 1000;
    e.ActiveProfile() = p;
    e.ShowResultColumns();
    bool stoppedWhileOut = false;
    int stopped = 0;
    // The state is read inside the handler, because once OnIntervalTimer has returned the point is
    // over in either case.
    QObject::connect(&e, &MeasurementEngine::stopped, [&] {
        ++stopped;
        stoppedWhileOut = e.PointInProgress();
    });
    e.Start();
    e.OnIntervalTimer();
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(stoppedWhileOut);
    EXPECT_EQ(e.Results().RowCount(), 1);  // the point in progress was kept
    EXPECT_TRUE(waits.empty());            // and the wait after it was cut short
    EXPECT_FALSE(e.Running());
}

TEST_F(EngineTest, StopRequestDuringTheConnectionCheckMakesNoMeasuredPoint) {
    // A stop signal that comes while the check waits ends the point there;
    // the measured put and get would cost a second wait interval.
    ActingView stopping;
    MeasurementEngine e(stopping, nullptr, ticks);
    e.setSleep([](int) {});
    stopping.trigger = "Checking Connection";
    stopping.action = [&e] { e.RequestStop(); };
    e.Settings().ActiveProfile = "Test";
    e.ActiveProfile() = LoopProfile();
    e.ShowResultColumns();
    int stopped = 0;
    QObject::connect(&e, &MeasurementEngine::stopped, [&] { ++stopped; });
    e.Start();
    e.OnIntervalTimer();
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(e.Results().RowCount(), 0);
    EXPECT_EQ(e.History().MaxIndex(), 0);
    for (const QString& text : stopping.StatusTexts())
        EXPECT_FALSE(text.startsWith("Putting")) << text.toStdString();
    EXPECT_FALSE(e.PointInProgress());
    EXPECT_FALSE(stopping.busy);
    EXPECT_FALSE(e.Running());
}

namespace {

// A 1 ms tick whose first change is seen late, as when the scheduler takes
// the process off the processor for a few milliseconds.
class PreemptedTicks : public ITickSource {
  public:
    // Readings 1 to 5 are 1000, 1005, 1005, 1005 and 1006, and from there the tick rises by 1 at
    // every third reading. The first change is thus 5 although the tick is 1, so a resolution
    // taken from the first change alone would be wrong.
    uint32_t Ticks() override {
        ++calls_;
        if (calls_ == 1)
            return 1000;
        if (calls_ == 2)
            return 1005;                 // five milliseconds went by unseen
        return 1005 + (calls_ - 2) / 3;  // then a change every third reading
    }

  private:
    uint32_t calls_ = 0;
};

}  // namespace

TEST_F(EngineTest, MeasureTimerResolutionIsTheStepOfTheTick) {
    ticks.SetStep(16);
    EXPECT_EQ(engine->MeasureTimerResolution(), 16);
    PreemptedTicks preempted;
    MeasurementEngine late(view, nullptr, preempted);
    EXPECT_EQ(late.MeasureTimerResolution(), 1);
    MonotonicTickSource mono;
    MeasurementEngine real(view, nullptr, mono);
    // A lower bound, since the step of the real clock depends on the machine.
    EXPECT_GE(real.MeasureTimerResolution(), 1);
}

TEST_F(EngineTest, EventsFlowAndTheStatusShowsWhileAGetWaits) {
    DefineQueueManagerWithAnEmptyQueue("QMW");
    ProfileSettings p = LoopProfile();
    p.QueueManager = "QMW";
    p.RecieverQueue = "EMPTY.QUEUE";
    p.WaitInterval = 1;  // seconds: the get waits that long for nothing
    Use(p);
    int ticksWhileOut = 0;
    bool sawGetting = false;
    QTimer ui;
    // This runs on the thread that is inside MQPing, so it can fire only if events are processed
    // while the get is out. sawGetting stays true once set, because later texts replace the one it
    // looks for.
    QObject::connect(&ui, &QTimer::timeout, [&] {
        if (!engine->PointInProgress())
            return;
        ++ticksWhileOut;
        sawGetting = sawGetting || view.LastStatus().startsWith("Getting Generated Data");
    });
    ui.start(50);
    engine->MQPing();  // the check's get and the timed get each wait 1 s
    ui.stop();
    // Two waits of 1 s leave room for about 40 ticks of 50 ms; asking for half of them leaves a
    // margin for a loaded machine.
    EXPECT_GE(ticksWhileOut, 20);
    EXPECT_TRUE(sawGetting);
    EXPECT_TRUE(view.LastStatus().startsWith("Error while Getting from queue : 'EMPTY.QUEUE'"));
}
