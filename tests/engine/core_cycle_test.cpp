// The measurement cycle against the built-in queue manager.
#include <QDir>
#include <QTemporaryDir>

#include "core_EngineFixture.h"
#include "engine/ResultTableModel.h"
#include "engine/ResultsFile.h"
#include "engine/clsHistoryMonitor.h"
#include "mq/clsMQ.h"
#include "settings/Paths.h"

namespace {

const QString kLocal = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUE");
// One letter more than kLocal, so it names a queue that does not exist; the tests expect reason
// 2085 for it.
const QString kMisspelt = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUEX");

// Takes the wording from clsMQ, so the expected texts follow its table and do not repeat it here.
QString Desc(int32_t reason) {
    return clsMQ::GetReasonDesc(reason);
}

// Counts the entries equal to `text` as a whole; an entry that merely contains it does not count.
int Count(const QStringList& texts, const QString& text) {
    return static_cast<int>(texts.count(text));
}

}  // namespace

// Every value in the file is fixed beforehand: the ticks advance by 5 on each read, so a point
// with one read at its start and one at its end takes 5 ms, and FixedTime() supplies the date and
// time.
TEST_F(EngineTest, CountedRunWritesTheExactResultsFile) {
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 3;
    Use(p);
    engine->Start();
    engine->RunCounted();
    ASSERT_EQ(engine->PointCount(), 3);

    QTemporaryDir dir;
    const QString file = dir.filePath("r.txt");
    ASSERT_TRUE(engine->SaveToFile(file));

    // The expected lines below take the library status from the engine itself, so its beginning is
    // checked here; otherwise any status would pass.
    ASSERT_TRUE(engine->LibraryStatus().startsWith("Using built-in queue manager"))
        << engine->LibraryStatus().toStdString();
    // The rule under the title is as long as the title. The 0 for the wait interval agrees with
    // MeasureWaitInterval in LoopProfile(), whose WaitInterval is 1.
    const QString first = "KAVELIN Log File , " + GeneralDateTimeText(FixedTime());
    QStringList lines = {first,
                         QString(first.size(), '='),
                         "",
                         "Active Profile : Test",
                         "QManager       : ",
                         "Sender Queue   : " + kLocal,
                         "Reciever Queue : " + kLocal,
                         "Wait Interval  : 0",
                         "MQ Library     : " + engine->LibraryStatus(),
                         "",
                         "Statistics",
                         "  Min Value : 5 ms",
                         "  Max Value : 5 ms",
                         "  Average   : 5.0 ms",
                         QString(40, '-'),
                         "",
                         "Date, Time, Response Time, Ping Adress, Ping Bytes, Ping Time, Ping TTL, "
                         "Message Data, Persistent, Program Messages"};
    // The four ping columns hold NA because the profile has ping statistics off. Each row ends in
    // ", " since its last cell, the program message, is empty.
    for (int i = 0; i < 3; ++i)
        lines << "2024-03-07, 09:05:02, 5 ms, NA, NA, NA, NA, Generated, No, ";
    EXPECT_EQ(QString::fromUtf8(ReadAll(file)), lines.join("\r\n") + "\r\n");
}

TEST_F(EngineTest, StatusTextsOfTheFirstPointAndTheNext) {
    Use(LoopProfile());
    engine->MQPing();
    // The library goes to panel 2; panel 1 keeps the texts of the run.
    EXPECT_EQ(view.StatusTexts(),
              QStringList({"Checking Connection...",
                           "Putting Generated Data to Queue [" + kLocal + "]",
                           "Getting Generated Data from Queue [" + kLocal + "]", "Ready."}));
    EXPECT_TRUE(view.libraryText.startsWith("Using built-in queue manager"))
        << view.libraryText.toStdString();
    // With the texts of the first point cleared, the second list shows that the connection check
    // is not repeated once it has succeeded.
    view.ClearStatusTexts();
    engine->MQPing();
    EXPECT_EQ(view.StatusTexts(),
              QStringList({"Putting Generated Data to Queue [" + kLocal + "]",
                           "Getting Generated Data from Queue [" + kLocal + "]", "Ready."}));
    EXPECT_FALSE(view.busy);
    // Busy was switched on once for each of the two points, and is off again after the last.
    EXPECT_EQ(view.busyOnCount, 2);
    EXPECT_EQ(view.maxText, "5 ms");
    EXPECT_EQ(view.averageText, "5.0 ms");
    EXPECT_EQ(view.selectLastRowCalls, 2);
}

TEST_F(EngineTest, TickWrapBetweenStartAndEndGivesTheTrueTime) {
    Use(LoopProfile());
    // The time must be taken as an unsigned 32-bit difference: 0x00000003 - 0xFFFFFFFC is 7 modulo
    // 2^32, whereas a wider signed type would give -4294967289.
    ticks.SetStep(7);
    // Each read advances the tick by 7: start = set + 7, end = set + 14.
    ticks.Set(0xFFFFFFF5u);  // start 0xFFFFFFFC, end 0x00000003: wraps inside the point
    engine->MQPing();
    ticks.Set(0xFFFFFFF8u);  // start 0xFFFFFFFF, end 0x00000006
    engine->MQPing();
    ticks.Set(0xFFFFFFF0u);  // no wrap
    engine->MQPing();
    ASSERT_EQ(engine->History().MaxIndex(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(engine->History().ValueAt(i), 7) << i;
}

// One way for a point to fail, with the two texts it must leave. They are separate because a
// failed check names the queue in the status text but not in the program row, while put and get
// errors name it in both.
struct FailureCase {
    const char* name;
    bool goodPointFirst;  // pass the check first, then turn the queues bad
    QString queueManager, sender, reciever;
    bool haltOnError;
    QString status;          // expected status text after the failure
    QString programMessage;  // expected program row
};

class FailureTest : public EngineTest, public ::testing::WithParamInterface<FailureCase> {
  protected:
    // Runs once before the first case, so the definition of QMT is on disk before an engine
    // connects to it.
    static void SetUpTestSuite() { DefineQueueManagerWithAnEmptyQueue("QMT"); }
};

TEST_P(FailureTest, FailedPointLeavesAProgramRowAndNoMeasurement) {
    const FailureCase& c = GetParam();
    ProfileSettings p = LoopProfile();
    p.HaltOnError = c.haltOnError;
    p.NoOfPUT_GET = 2;
    p.WaitInterval = 0;
    p.QueueManager = c.queueManager;
    Use(p);
    if (c.goodPointFirst) {
        engine->Start();
        engine->MQPing();
        ASSERT_EQ(engine->PointCount(), 1);
        // Makes the next point take up the queues set below. The check that has passed is not
        // repeated, so the put is the first to meet the misspelt queue; without the good point,
        // the check would report it.
        engine->ActiveProfile().ReconnectRequired = true;  // as the profile editor does
    }
    engine->ActiveProfile().SenderQueue = c.sender;
    engine->ActiveProfile().RecieverQueue = c.reciever;
    // Here the run starts with the bad queues already in the profile, so the first cycle of the
    // counted loop is the one that fails.
    if (!c.goodPointFirst)
        engine->Start();
    const int64_t before = engine->PointCount();
    const int rowsBefore = engine->Results().RowCount();
    const int pointsBefore = engine->History().MaxIndex();

    // The counted loop makes every cycle even after a Halt.
    engine->RunCounted();
    EXPECT_EQ(engine->PointCount(), before);
    EXPECT_EQ(engine->History().MaxIndex(), pointsBefore);
    EXPECT_EQ(view.LastStatus(), c.status);
    EXPECT_FALSE(view.busy);
    // NoOfPUT_GET is 2, and each failed cycle adds one program row, with HaltOnError as well as
    // without.
    ASSERT_EQ(engine->Results().RowCount(), rowsBefore + 2);
    for (int r = rowsBefore; r < rowsBefore + 2; ++r) {
        EXPECT_TRUE(engine->Results().IsProgramMessage(r));
        EXPECT_EQ(engine->Results().CellText(r, ResultTableModel::ProgramMessages),
                  c.programMessage);
    }
    EXPECT_EQ(engine->Running(), !c.haltOnError);
    EXPECT_EQ(view.ToolState(ToolKey::keyStart), c.haltOnError ? 1 : 0);
    // Failed points do not count towards the next autosave: the counter stays at 1 after a good
    // first point, and at 0 without one.
    EXPECT_EQ(engine->State().AutosaveCounter, before);
}

// Reason 2085 is MQ's answer for an unknown object name, and 2033 its answer for a get that finds
// no message.
const QString k2085 = "Reason : 2085, Description : " + Desc(2085);
const QString k2033 = "Reason : 2033, Description : " + Desc(2033);
const QString kEmpty = QStringLiteral("EMPTY.QUEUE");

// GetGoesOn needs no good point first: both of its queues exist on QMT, so the check and the put
// succeed and only the get fails, at once because the wait interval is 0. The last argument names
// each test after its case, so the names must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Paths, FailureTest,
    ::testing::Values(FailureCase{"CheckGoesOn", false, "", kMisspelt, kLocal, false,
                                  "Error while checking connection : '" + kMisspelt + "', " + k2085,
                                  "Error while checking connection : " + k2085},
                      FailureCase{"CheckHalts", false, "", kMisspelt, kLocal, true,
                                  "Error while checking connection : '" + kMisspelt + "', " + k2085,
                                  "Error while checking connection : " + k2085},
                      FailureCase{"PutHalts", true, "", kMisspelt, kLocal, true,
                                  "Error while Putting to queue : '" + kMisspelt + "', " + k2085,
                                  "Error while Putting to queue : '" + kMisspelt + "', " + k2085},
                      FailureCase{"PutGoesOn", true, "", kMisspelt, kLocal, false,
                                  "Error while Putting to queue : '" + kMisspelt + "', " + k2085,
                                  "Error while Putting to queue : '" + kMisspelt + "', " + k2085},
                      FailureCase{"GetGoesOn", false, "QMT", kLocal, kEmpty, false,
                                  "Error while Getting from queue : '" + kEmpty + "', " + k2033,
                                  "Error while Getting from queue : '" + kEmpty + "', " + k2033}),
    [](const auto& info) { return std::string(info.param.name); });

// A get that brings back nothing must leave the data to be put as it was. The size is therefore
// checked after Start, after the failed get and after a good point, and is 100 each time.
TEST_F(EngineTest, FailedGetDoesNotShrinkTheDataOfTheNextPoints) {
    DefineQueueManagerWithAnEmptyQueue("QMT");
    ProfileSettings p = LoopProfile();
    p.QueueManager = "QMT";
    p.RecieverQueue = "EMPTY.QUEUE";
    p.WaitInterval = 0;
    Use(p);
    engine->Start();
    ASSERT_EQ(engine->State().MessageData.size(), 100u);
    engine->MQPing();
    ASSERT_TRUE(view.LastStatus().startsWith("Error while Getting from queue : 'EMPTY.QUEUE'"))
        << view.LastStatus().toStdString();
    EXPECT_EQ(engine->State().MessageData.size(), 100u);
    EXPECT_EQ(engine->MessageDataLength(), 100);

    // The next point puts 100 bytes again and gets them back.
    engine->ActiveProfile().RecieverQueue = kLocal;
    // The receiver queue has changed since the session was set up, so the point is told to
    // reconnect.
    engine->ActiveProfile().ReconnectRequired = true;
    engine->MQPing();
    ASSERT_EQ(engine->PointCount(), 1) << view.LastStatus().toStdString();
    EXPECT_EQ(engine->State().MessageData.size(), 100u);
}

// The number of checks grows as follows: two failed points make 2, the first good point makes 3,
// the second good point adds none, and the point after Clear() makes 4.
TEST_F(EngineTest, FailedCheckIsRepeatedUntilItSucceedsAndThenOncePerResultSet) {
    ProfileSettings p = LoopProfile();
    p.SenderQueue = kMisspelt;
    Use(p);
    engine->MQPing();
    engine->MQPing();
    EXPECT_FALSE(engine->ConnectionChecked());
    EXPECT_EQ(Count(view.StatusTexts(), "Checking Connection..."), 2);

    engine->ActiveProfile().SenderQueue = kLocal;
    engine->MQPing();
    engine->MQPing();
    EXPECT_TRUE(engine->ConnectionChecked());
    EXPECT_EQ(Count(view.StatusTexts(), "Checking Connection..."), 3);
    EXPECT_EQ(engine->PointCount(), 2);

    engine->Clear();
    EXPECT_FALSE(engine->ConnectionChecked());
    engine->MQPing();
    EXPECT_EQ(Count(view.StatusTexts(), "Checking Connection..."), 4);
}

TEST_F(EngineTest, KeepConnectionFalseReleasesTheSessionAfterEveryPoint) {
    ProfileSettings p = LoopProfile();
    p.KeepConnection = false;
    Use(p);
    for (int i = 0; i < 3; ++i) {
        engine->MQPing();
        EXPECT_FALSE(engine->SessionReady()) << i;
    }
    EXPECT_EQ(engine->PointCount(), 3);
    // Three points ran with the session released after each, yet there was one check: it belongs
    // to the result set and not to the session.
    EXPECT_EQ(Count(view.StatusTexts(), "Checking Connection..."), 1);

    engine->ActiveProfile().KeepConnection = true;
    engine->MQPing();
    EXPECT_TRUE(engine->SessionReady());
}

// The status text that announces a build serves as the counter: one for Start, then one for each
// of the four points once GenerateNewData is on.
TEST_F(EngineTest, GenerateNewDataRebuildsBeforeEveryPointOnlyWhenAsked) {
    const QString building = "Building  " + LoopProfile().MessageDataDescr.full() + " MessageData.";
    ProfileSettings p = LoopProfile();
    p.NoOfPUT_GET = 4;
    Use(p);
    engine->Start();
    const std::string built = engine->State().MessageData;
    ASSERT_EQ(built.size(), 100u);
    engine->RunCounted();
    EXPECT_EQ(Count(view.StatusTexts(), building), 1);  // Start's build only
    EXPECT_EQ(engine->State().MessageData, built);    // got back unchanged

    view.ClearStatusTexts();
    engine->ActiveProfile().GenerateNewData = true;
    // Unlike the 100 bytes built before, so a size of 40 at the end proves that the data was
    // really rebuilt.
    engine->ActiveProfile().MessageDataSize = 40;
    engine->RunCounted();
    EXPECT_EQ(Count(view.StatusTexts(), building), 4);
    EXPECT_EQ(engine->State().MessageData.size(), 40u);
    EXPECT_EQ(engine->MessageDataLength(), 40);
}

TEST_F(EngineTest, DataFromAFileIsDescribedWithItsLength) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.txt");
    {
        // The inner block closes the file, which puts all seven bytes on disk before Start reads
        // them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abcdefg");
    }
    ProfileSettings p = LoopProfile();
    // With size -1 the data comes from MessageDataFile, and its length is that of the file.
    p.MessageDataSize = -1;
    p.MessageDataFile = path;
    p.MessageDataDescr = "Data From File : " + path;
    // With a single visible column, the message data is in cell 0 of the row.
    p.VisibleResultColumns = ColMessageData;
    Use(p);
    engine->Start();
    engine->MQPing();
    ASSERT_EQ(engine->Results().RowCount(), 1);
    EXPECT_EQ(engine->Results().CellText(0, 0), "Data From File : " + path + " (7 bytes)");
    EXPECT_EQ(engine->State().MessageData, "abcdefg");
}

TEST_F(EngineTest, UnreadableDataFileStopsAnInteractiveStartWithAMessage) {
    const QString missing = QDir::temp().filePath("no-such-kavelin-data.txt");
    ProfileSettings p = LoopProfile();
    p.MessageDataSize = -1;
    p.MessageDataFile = missing;
    Use(p);
    engine->Start();
    EXPECT_FALSE(engine->Running());
    EXPECT_FALSE(engine->TimerActive());
    EXPECT_EQ(view.ToolState(ToolKey::keyStart), -1);
    EXPECT_TRUE(view.LastStatus().startsWith("Error while building message data : "));
    EXPECT_TRUE(view.LastStatus().contains(missing)) << view.LastStatus().toStdString();
    ASSERT_EQ(engine->Results().RowCount(), 1);
    // Takes what follows the last ", " of the row, which is the whole message as long as the
    // message itself contains no ", ".
    EXPECT_EQ(engine->Results().RowLine(0).section(", ", -1), view.LastStatus());

    // Unattended, the failure adds no row, and the counted loop goes on:
    // a point whose data cannot be built is skipped.
    engine->setUnattended(true);
    engine->Start();
    // The one row is still that of the interactive start above.
    EXPECT_EQ(engine->Results().RowCount(), 1);
    engine->ActiveProfile().GenerateNewData = true;
    engine->ActiveProfile().NoOfPUT_GET = 3;
    engine->RunCounted();
    EXPECT_EQ(engine->Results().RowCount(), 1);
    EXPECT_EQ(engine->PointCount(), 0);
    // The status texts were not cleared in this test, so no point since its beginning has reached
    // "Ready.".
    EXPECT_EQ(Count(view.StatusTexts(), "Ready."), 0);
    EXPECT_FALSE(view.busy);
}

// What changed in the profile reaches the MQ thread with the next request it
// takes, even when the point that found the change ends before its put (its
// data could not be built): the status texts of the put and the get are
// those of the profile as it is.
TEST_F(EngineTest, AChangeFoundByAPointWithoutDataReachesTheNextPut) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.txt");
    // The file is closed when the lambda returns, so the engine can read it right after. A failed
    // ASSERT in here leaves the lambda but not the test.
    const auto writeData = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abc");
    };
    writeData();
    ProfileSettings p = LoopProfile();
    p.MessageDataSize = -1;
    p.MessageDataFile = path;
    p.GenerateNewData = true;
    Use(p);
    engine->MQPing();
    ASSERT_EQ(engine->History().MaxIndex(), 1);

    // ReconnectRequired is not set here: the engine has to notice the new description by itself,
    // in a point that then finds its file gone.
    engine->ActiveProfile().MessageDataDescr = "Renamed";
    QFile::remove(path);
    engine->MQPing();  // no data: no put
    ASSERT_EQ(engine->History().MaxIndex(), 1);

    writeData();
    view.ClearStatusTexts();
    engine->MQPing();
    EXPECT_EQ(engine->History().MaxIndex(), 2);
    const QStringList texts = view.StatusTexts();
    EXPECT_TRUE(texts.contains("Putting Renamed Data to Queue [SYSTEM.DEFAULT.LOCAL.QUEUE]") &&
                texts.contains("Getting Renamed Data from Queue [SYSTEM.DEFAULT.LOCAL.QUEUE]"))
        << texts.join(" | ").toStdString();
}

TEST_F(EngineTest, DataThatCouldNotBeBuiltIsNeverPutAsEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath("later.txt");
    ProfileSettings p = LoopProfile();
    p.MessageDataSize = -1;
    p.MessageDataFile = path;
    p.MessageDataDescr = "Data From File";
    // This leaves Start as the regular place where data is built, and Start fails here. Both
    // cycles of the first counted run must then be skipped, as putting an empty message would give
    // a measurement of the wrong thing.
    p.GenerateNewData = false;  // only Start builds the data
    p.NoOfPUT_GET = 2;
    Use(p);
    engine->setUnattended(true);
    engine->Start();  // the file is not there yet
    engine->RunCounted();
    EXPECT_EQ(engine->PointCount(), 0);
    EXPECT_EQ(engine->Results().RowCount(), 0);

    // Once the file is there, the next point builds its data from it.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abcdefg");
    }
    // There is no second Start: although GenerateNewData is off, a point that has no data builds
    // it. Both cycles now measure, hence two points and two rows.
    engine->RunCounted();
    EXPECT_EQ(engine->PointCount(), 2);
    ASSERT_EQ(engine->Results().RowCount(), 2);
    EXPECT_EQ(engine->Results().CellText(1, ResultTableModel::MessageData),
              "Data From File (7 bytes)");
    EXPECT_EQ(engine->State().MessageData, "abcdefg");
}

struct ColumnsCase {
    int16_t columns;
    QStringList lines;  // RowLine of: a measurement, then a failed point
};

class ColumnsTest : public EngineTest, public ::testing::WithParamInterface<ColumnsCase> {};

// The first point passes the check and is measured; the second fails at its put because the sender
// queue was changed in between.
TEST_P(ColumnsTest, RowsHoldTheVisibleColumnsOnly) {
    ProfileSettings p = LoopProfile();
    p.VisibleResultColumns = GetParam().columns;
    Use(p);
    engine->MQPing();
    engine->ActiveProfile().SenderQueue = kMisspelt;
    engine->ActiveProfile().ReconnectRequired = true;
    engine->MQPing();
    QStringList lines;
    for (int r = 0; r < engine->Results().RowCount(); ++r)
        lines << engine->Results().RowLine(r);
    EXPECT_EQ(lines, GetParam().lines);
}

// A measurement adds a row even when no column is visible, and its line is then empty. The failed
// point adds one when the program messages column is visible; in the other three cases its row is
// missing, so a single line is expected.
INSTANTIATE_TEST_SUITE_P(Visible, ColumnsTest,
                         ::testing::Values(ColumnsCase{ColResponseTime, {"5 ms"}},
                                           ColumnsCase{ColProgramMessages,
                                                       {"", "Error while Putting to queue : '" +
                                                                kMisspelt + "', " + k2085}},
                                           ColumnsCase{0, {""}},
                                           ColumnsCase{ColDate | ColTime | ColResponseTime,
                                                       {"2024-03-07, 09:05:02, 5 ms"}}));

TEST_F(EngineTest, AutosaveReplacesTheFileEveryAutoSaveNoPoints) {
    ProfileSettings p = LoopProfile();
    p.AutoSaveResult = true;
    p.AutoSaveNo = 2;
    p.VisibleResultColumns = ColResponseTime;
    Use(p);
    const QString file = DataFolder() + "/Test_Autosave.txt";
    QStringList seen;  // the autosave file after every point
    // The lambda runs while the point is being finished, inside MQPing(), so `seen` gets one
    // snapshot of the file per point.
    QObject::connect(engine.get(), &MeasurementEngine::pointFinished,
                     [&] { seen << QString::fromUtf8(ReadAll(file)); });
    for (int i = 0; i < 4; ++i)
        engine->MQPing();
    ASSERT_EQ(seen.size(), 4);
    // With AutoSaveNo at 2, point 1 writes nothing, point 2 saves two rows, point 3 leaves the
    // file alone and point 4 saves all four rows. The file is replaced and not appended to, and
    // the counter is back at 0 after each save.
    EXPECT_TRUE(seen[0].isEmpty());
    EXPECT_TRUE(seen[1].endsWith("Response Time\r\n5 ms\r\n5 ms\r\n"));
    EXPECT_EQ(seen[2], seen[1]);
    EXPECT_TRUE(seen[3].endsWith("Response Time\r\n5 ms\r\n5 ms\r\n5 ms\r\n5 ms\r\n"));
    EXPECT_EQ(engine->State().AutosaveCounter, 0);
    // No temporary file may be left next to the results.
    EXPECT_FALSE(QDir(DataFolder()).entryList(QDir::Files).join(' ').contains(".tmp"));
}

TEST_F(EngineTest, ScrollBarFollowsTheLatestPointsAfterShownIntervals) {
    Use(LoopProfile());
    // The first 25 points fit the shown intervals, so the bar does not move. Each of the next five
    // shifts the view by one: 30 - 25 gives a maximum of 5, with the value at that end and one
    // tool tip refresh per shift.
    for (int i = 0; i < 25; ++i)
        engine->MQPing();
    EXPECT_EQ(view.scrollMax, 0);
    EXPECT_EQ(view.toolTipRefreshes, 0);
    for (int i = 0; i < 5; ++i)
        engine->MQPing();
    EXPECT_EQ(view.scrollMax, 5);
    EXPECT_EQ(view.scrollValue, 5);
    EXPECT_EQ(view.toolTipRefreshes, 5);
}

TEST_F(EngineTest, SaveWithoutANameAsksAndACancelWritesNothing) {
    Use(LoopProfile());
    engine->MQPing();
    const QStringList filesBefore = QDir(DataFolder()).entryList(QDir::Files);
    // An empty answer stands for a cancelled dialog. SaveToFile() still returns true then, as a
    // cancel is no error, unlike the path below that cannot be written.
    view.saveFileAnswer.clear();
    EXPECT_TRUE(engine->SaveToFile());
    EXPECT_EQ(view.saveDialogs, 1);
    EXPECT_EQ(view.askedFolder, DataFolder());
    // The suggested name is the profile name and the time from FixedTime(), 09:05:02 written
    // without colons.
    EXPECT_EQ(view.askedName, "Test 2024-03-07 090502.txt");
    EXPECT_EQ(QDir(DataFolder()).entryList(QDir::Files), filesBefore);

    // No folder can be created under /proc, even by root, so this save fails for any user.
    const QString bad = "/proc/kavelin-no-such-dir/r.txt";
    EXPECT_FALSE(engine->SaveToFile(bad));
    EXPECT_TRUE(engine->LastSaveError().contains(bad)) << engine->LastSaveError().toStdString();
    EXPECT_TRUE(view.LastStatus().startsWith("Error while saving results : "));
}

TEST_F(EngineTest, PingRepliesFillThePingColumns) {
    ProfileSettings p = LoopProfile();
    p.ShowPingStatistics = true;
    p.PingAddress = "127.0.0.1";
    p.PingDataSize = 32;
    // The three visible ping columns become cells 0, 1 and 2, in this order.
    p.VisibleResultColumns = ColPingAdress | ColPingBytes | ColPingTTL;
    Use(p);
    engine->MQPing();
    ASSERT_EQ(engine->Results().RowCount(), 1);
    EXPECT_EQ(engine->Results().CellText(0, 0), "127.0.0.1");
    EXPECT_EQ(engine->Results().CellText(0, 1), "32");
    // The TTL depends on the machine, so the test asks for a number of any size; the NA of a point
    // without a ping would fail it.
    bool ttlNumber = false;
    engine->Results().CellText(0, 2).toInt(&ttlNumber);
    EXPECT_TRUE(ttlNumber) << engine->Results().RowLine(0).toStdString();
}
