#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "engine/GraphGeometry.h"
#include "engine/MQWorker.h"
#include "engine/MeasurementEngine.h"
#include "engine/ResultTableModel.h"
#include "engine/StatisticsText.h"
#include "engine/clsHistoryMonitor.h"
#include "engine/mainwindow/PictureBox.h"
#include "engine/mainwindow/frmMain.h"
#include "options/dialog/frmOptions.h"
#include "periphery/DialogMessages.h"
#include "settings/ProfileStore.h"
#include "settings/modRegistry.h"
#include "tests/mainwindow/WindowTestSupport.h"

namespace {

bool IsUnsavedResultsQuestion(const QString& text) {
    return text.startsWith(QLatin1String("The result table holds results that are not saved"));
}

// Outside a test's own answerer: the scheduler's notice is answered, the
// question about unsaved results at a close is answered Discard, any other
// message box fails the test (it would wait for a click for good).
inline void AnswerSchedulerNotices() {
    DialogMessages::SetAnswerer([](const DialogMessages::Box& box) {
        if (IsUnsavedResultsQuestion(box.text))
            return QMessageBox::Discard;
        if (!IsSchedulerNotice(box.text))
            ADD_FAILURE() << "unexpected message box: " << box.text.toStdString();
        return QMessageBox::Ok;
    });
}

// No test here waits on a real message box.
class AnsweredMessages : public ::testing::Environment {
  public:
    void SetUp() override { AnswerSchedulerNotices(); }
};
const auto* const kAnsweredMessages = ::testing::AddGlobalTestEnvironment(new AnsweredMessages);

QString Label(frmMain& w, const char* name) {
    auto* l = w.findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

bool Enabled(frmMain& w, ToolKey key) {
    return w.Tool(key)->isEnabled();
}

// Waits (running the event loop) until the run has stopped by itself.
QString StatusText(frmMain& w) {
    return w.findChild<QLabel*>(QStringLiteral("sbInfoPanel1"))->text();
}

// Clicks a named button of the options dialog.
void Press(QWidget* d, const char* name) {
    auto* b = d->findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name;
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
}

void SelectProfile(QWidget* d, const QString& name) {
    auto* list = d->findChild<QListWidget*>(QStringLiteral("lstProfiles"));
    const auto items = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    list->setCurrentItem(items.first());
}

bool WaitForIdle(frmMain& w, int timeoutMs) {
    return QTest::qWaitFor([&] { return !w.Engine().Running() && !w.Engine().PointInProgress(); },
                           timeoutMs);
}

TEST(WindowRun, StartPointsStopNewAndSaveThroughTheToolbar) {
    ProfileSettings p = LoopbackProfile(QStringLiteral("Loop"));
    p.NoOfPUT_GET = 4;
    p.ForeColor = 0x0000FF;  // red points on black
    StoreActive(p);

    frmMain w(nullptr);
    w.LoadInteractive();
    w.resize(760, 620);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("kavelin - Active profile : Loop"));
    EXPECT_FALSE(Enabled(w, ToolKey::keySave));

    QSignalSpy points(&w.Engine(), &MeasurementEngine::pointFinished);
    w.Tool(ToolKey::keyStart)->trigger();
    EXPECT_FALSE(Enabled(w, ToolKey::keyStart));
    EXPECT_TRUE(Enabled(w, ToolKey::keyPause));
    EXPECT_FALSE(Enabled(w, ToolKey::keyNew));
    ASSERT_TRUE(WaitForIdle(w, 60000));

    // Four successful points, then the fifth tick stops the run.
    const ResultTableModel& results = w.Engine().Results();
    ASSERT_EQ(results.RowCount(), 4) << results.RowLine(0).toStdString();
    for (int r = 0; r < 4; ++r)
        EXPECT_FALSE(results.IsProgramMessage(r));
    auto* table = w.findChild<QTableView*>(QStringLiteral("lvResult"));
    EXPECT_EQ(table->model()->rowCount(), 4);
    EXPECT_EQ(table->selectionModel()->selectedRows().value(0).row(), 3);
    EXPECT_TRUE(Enabled(w, ToolKey::keyStart));
    EXPECT_FALSE(Enabled(w, ToolKey::keyPause));
    EXPECT_TRUE(Enabled(w, ToolKey::keyNew));
    EXPECT_TRUE(Enabled(w, ToolKey::keySave));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("sbInfoPanel1"))->text(),
              QStringLiteral("Ready."));
    EXPECT_FALSE(w.Busy());

    const clsHistoryMonitor& h = w.Engine().History();
    ASSERT_EQ(h.MaxIndex(), 4);
    EXPECT_EQ(Label(w, "lMaxValue"), QString::number(h.MaxValue()) + QStringLiteral(" ms"));
    EXPECT_EQ(Label(w, "lMinValue"), QString::number(h.MinValue()) + QStringLiteral(" ms"));
    EXPECT_TRUE(Label(w, "lAverage").endsWith(QStringLiteral(" ms")));
    EXPECT_FALSE(Label(w, "lAverage").isEmpty());
    // The percentiles follow within half a second of the last point.
    const ResponseFigures f = w.Engine().Figures();
    ASSERT_EQ(f.count, 4);
    const QStringList expected = {MicrosecondsAsMsText(f.p50Us), MicrosecondsAsMsText(f.p99Us),
                                  MicrosecondsAsMsText(f.p999Us)};
    const auto shown = [&] {
        return QStringList{Label(w, "lP50"), Label(w, "lP99"), Label(w, "lP999")};
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == expected; }, 2000))
        << shown().join('|').toStdString() << " against " << expected.join('|').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3} ms$"))
                    .match(Label(w, "lP50"))
                    .hasMatch())
        << Label(w, "lP50").toStdString();

    // The graph: the line between the points is drawn in the profile's fore colour.
    auto* monitor = w.findChild<PictureBox*>(QStringLiteral("picMonitor"));
    const int H = monitor->Height();
    const int step = GraphGeometry::Step(monitor->Width(), h.XIntervals());
    const int64_t top = GraphGeometry::Top(h.MaxValue(), h.YScale());
    const QColor fore = PictureBox::ToQColor(p.ForeColor);
    for (int i = 1; i < 4; ++i) {
        const int y = GraphGeometry::ValueY(h.ValueAt(i), H, top);
        EXPECT_EQ(monitor->PixelAt(step * i, y), fore) << "point " << i << " at " << step * i;
        const int yPrev = GraphGeometry::ValueY(h.ValueAt(i - 1), H, top);
        if (yPrev == y) {
            EXPECT_EQ(monitor->PixelAt(step * i - step / 2, y), fore);
        }
    }
    // No point beyond the fourth: that column holds only the background or grid.
    for (int y = 0; y < H; ++y)
        ASSERT_NE(monitor->PixelAt(step * 5 + step / 2, y), fore) << y;

    // Save, with the file dialog answered by the test.
    const QString file = DataFolder() + QStringLiteral("/saved results.txt");
    AnswerNextModal<QFileDialog>([file](QFileDialog* d) {
        d->selectFile(file);
        static_cast<QDialog*>(d)->accept();  // runs the file dialog's own accept
    });
    w.Tool(ToolKey::keySave)->trigger();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Loop")));
    EXPECT_TRUE(text.contains(results.RowLine(3))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n")));

    // New: rows, graph and statistics are cleared, Save is off again.
    w.Tool(ToolKey::keyNew)->trigger();
    EXPECT_EQ(results.RowCount(), 0);
    EXPECT_EQ(w.Engine().History().MaxIndex(), 0);
    EXPECT_EQ(Label(w, "lMaxValue"), QString());
    EXPECT_EQ(Label(w, "lAverage"), QString());
    EXPECT_EQ(Label(w, "lP50"), QString());
    EXPECT_EQ(Label(w, "lP999"), QString());
    EXPECT_FALSE(Enabled(w, ToolKey::keySave));
    EXPECT_GT(table->model()->columnCount(), 0);  // the columns come back
    for (int y = 0; y < H; ++y)
        ASSERT_NE(monitor->PixelAt(step, y), fore) << y;
    w.close();
}

// The window shows the points at most once a frame; the moment a run ends
// it shows its last point: the row, the labels and the graph are those of a
// window that showed every point. (A frame as long as the whole run here:
// only the first point is shown before the end.)
TEST(WindowRun, ARunOfQuickPointsShowsItsLastPointWhenItEnds) {
    ProfileSettings p = LoopbackProfile(QStringLiteral("Burst"));
    p.NoOfPUT_GET = 40;
    StoreActive(p);
    frmMain w(nullptr);
    w.LoadInteractive();
    w.resize(760, 620);
    w.setFrameInterval(600000);
    auto* table = w.findChild<QTableView*>(QStringLiteral("lvResult"));
    auto* monitor = w.findChild<PictureBox*>(QStringLiteral("picMonitor"));
    struct {
        int rows = -1, selected = -1;
        QStringList labels;
        QImage graph;
    } seen;
    // Connected after the window's own handler of the same signal.
    QObject::connect(&w.Engine(), &MeasurementEngine::runStateChanged, [&](bool running) {
        if (running || seen.rows >= 0)
            return;
        seen.rows = w.Engine().Results().RowCount();
        seen.selected = table->selectionModel()->selectedRows().value(0).row();
        seen.labels = {Label(w, "lMaxValue"), Label(w, "lMinValue"), Label(w, "lAverage")};
        seen.graph = monitor->Picture().copy();
    });
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(WaitForIdle(w, 60000));
    ASSERT_EQ(seen.rows, 40);
    EXPECT_EQ(seen.selected, 39);
    const MeasurementEngine& e = w.Engine();
    EXPECT_EQ(seen.labels, QStringList({e.MaxText(), e.MinText(), e.AverageText()}));
    EXPECT_EQ(e.MaxText(), MsText(w.Engine().History().MaxValue()));
    // The graph drawn anew from the 40 points is the one shown.
    w.Engine().History().RefreshHistory(40 - p.ShownIntervals);
    EXPECT_TRUE(monitor->Picture() == seen.graph);
    w.close();
}

TEST(WindowRun, StartWithoutQueuesSaysWhyAndLeavesTheToolbar) {
    ProfileSettings p = LoopbackProfile(QStringLiteral("NoQueues"));
    p.SenderQueue = QString();
    p.RecieverQueue = QString();
    StoreActive(p);
    frmMain w(nullptr);
    w.LoadInteractive();
    const bool startBefore = Enabled(w, ToolKey::keyStart);
    w.Tool(ToolKey::keyStart)->trigger();
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("sbInfoPanel1"))->text(),
              QStringLiteral("You need to specify both Sender and Reviever queues."));
    EXPECT_EQ(Enabled(w, ToolKey::keyStart), startBefore);
    EXPECT_FALSE(w.Engine().Running());
    w.close();
}

// A get that waits on an empty queue must not freeze the window.
TEST(WindowRun, WindowKeepsPaintingWhileAGetWaitsAndStopEndsTheRunAfterThePoint) {
    StoreActive(EmptyQueueProfile(QStringLiteral("Waiting"), QStringLiteral("WAITQM"), 5));

    frmMain w(nullptr);
    w.LoadInteractive();
    auto* monitor = w.findChild<PictureBox*>(QStringLiteral("picMonitor"));
    auto* status = w.findChild<QLabel*>(QStringLiteral("sbInfoPanel1"));
    // Asks for a repaint every 100 ms; only a running event loop paints.
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, monitor, [monitor] { monitor->repaint(); });
    repaint.start(100);

    // The toolbar handler does not return while the point is out, so what
    // the user sees is observed from timers running meanwhile.
    struct Seen {
        bool getting = false;
        bool busy = false;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        int paintsBefore = 0, paintsDuring = 0;
        bool stopPressed = false;
        bool runningAfterStop = true;
        bool pointOutAfterStop = false;
    } seen;
    QElapsedTimer sinceGet;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!seen.getting && w.Engine().PointInProgress() &&
            status->text().startsWith(QStringLiteral("Getting"))) {
            seen.getting = true;
            seen.busy = w.Busy();
            if (QApplication::overrideCursor())
                seen.cursor = QApplication::overrideCursor()->shape();
            seen.paintsBefore = monitor->PaintCount();
            sinceGet.start();
        }
        if (seen.getting && !seen.stopPressed && sinceGet.elapsed() >= 1500) {
            seen.paintsDuring = monitor->PaintCount() - seen.paintsBefore;
            w.Tool(ToolKey::keyPause)->trigger();  // the user presses Stop
            seen.stopPressed = true;
            seen.runningAfterStop = w.Engine().Running();
            seen.pointOutAfterStop = w.Engine().PointInProgress();
        }
    });
    probe.start(20);

    w.Tool(ToolKey::keyStart)->trigger();
    // The connection check's get waits too; then the point's get waits.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return seen.stopPressed && !w.Engine().PointInProgress(); }, 30000))
        << status->text().toStdString();
    probe.stop();
    EXPECT_TRUE(seen.busy);
    EXPECT_EQ(seen.cursor, Qt::WaitCursor);
    EXPECT_GE(seen.paintsDuring, 8);
    EXPECT_FALSE(seen.runningAfterStop);
    EXPECT_TRUE(seen.pointOutAfterStop);  // Stop does not cut the point short
    // The get ran to its wait interval and failed; no new point followed.
    EXPECT_GE(sinceGet.elapsed(), 3000);
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Error while Getting from queue")))
        << status->text().toStdString();
    EXPECT_FALSE(w.Busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const int rows = w.Engine().Results().RowCount();
    QTest::qWait(300);
    EXPECT_EQ(w.Engine().Results().RowCount(), rows);
    EXPECT_FALSE(w.Engine().PointInProgress());
    EXPECT_TRUE(Enabled(w, ToolKey::keyStart));
    w.close();
}

// Closing the window while a get waits (on an empty queue, for longer than
// the whole test may take): the window goes at once, the point is discarded,
// placement and settings are stored, and nothing waits for the MQ thread.
TEST(WindowRun, ClosingWhileAGetWaitsEndsAtOnceAndStoresEverything) {
    constexpr int16_t kWaitSeconds = 6;
    StoreActive(EmptyQueueProfile(QStringLiteral("Closing"), QStringLiteral("CLOSEQM"), kWaitSeconds));

    frmMain w(nullptr);
    w.LoadInteractive();
    w.move(33, 44);
    w.resize(700, 580);
    QElapsedTimer sinceClose;
    bool closed = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The connection check's get waits; close once it has waited a moment.
        if (!closed && w.Engine().PointInProgress()) {
            probe.stop();
            QTimer::singleShot(500, [&] {
                sinceClose.start();
                closed = w.close();
            });
        }
    });
    probe.start(20);
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed && !w.Engine().PointInProgress(); }, 20000));
    const qint64 closingMs = sinceClose.elapsed();
    EXPECT_LT(closingMs, 2000) << "the get waits " << kWaitSeconds << " s";
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Engine().Running());
    EXPECT_FALSE(w.Busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(w.Engine().Results().RowCount(), 0);  // the point is discarded
    const auto stored = LoadSettings();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->ActiveProfile.trimmed(), QStringLiteral("Closing"));
    EXPECT_EQ(QPoint(stored->Left, stored->Top), QPoint(33, 44));
    EXPECT_EQ(QSize(stored->Width, stored->Height), QSize(700, 580));

    // The MQ thread is still in the get: the program would end without it.
    QElapsedTimer shutDown;
    shutDown.start();
    EXPECT_FALSE(w.Engine().ShutDownMQ(MQWorker::kShutDownGraceMs));
    EXPECT_LT(shutDown.elapsed(), 1500);
    // It ends by itself once the get returns.
    EXPECT_TRUE(w.Engine().ShutDownMQ(kWaitSeconds * 1000 + 5000));
}

// Panel 2 names the library that serves for as long as it does, while panel 1
// goes on with the texts of every point.
TEST(WindowRun, TheSecondStatusPanelKeepsNamingTheLibrary) {
    ProfileSettings p = LoopbackProfile(QStringLiteral("Library"));
    p.NoOfPUT_GET = 3;
    StoreActive(p);
    frmMain w(nullptr);
    w.LoadInteractive();
    auto* panel2 = w.findChild<QLabel*>(QStringLiteral("sbInfoPanel2"));
    ASSERT_NE(panel2, nullptr);
    EXPECT_FALSE(panel2->isVisible());  // nothing is loaded before the first connect
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(WaitForIdle(w, 60000));
    EXPECT_EQ(StatusText(w), QStringLiteral("Ready."));
    EXPECT_EQ(panel2->text(), QStringLiteral("Using built-in queue manager (libmqm_r.so not found)"));
    EXPECT_TRUE(panel2->isVisible());
    EXPECT_EQ(w.Engine().LibraryStatus(), panel2->text());
    w.close();
}

// Rows that no file holds are not thrown away without a question: closing,
// New and deleting the active profile ask Save / Discard / Cancel.
TEST(WindowRun, UnsavedResultsAreNotLostWithoutAQuestion) {
    ProfileSettings p = LoopbackProfile(QStringLiteral("Unsaved"));
    p.NoOfPUT_GET = 3;
    StoreActive(p);
    QList<QMessageBox::StandardButton> answers;
    QStringList asked;
    DialogMessages::SetAnswerer([&](const DialogMessages::Box& box) {
        if (IsSchedulerNotice(box.text))
            return QMessageBox::Ok;
        asked << box.text;
        if (IsUnsavedResultsQuestion(box.text)) {
            EXPECT_EQ(box.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        }
        return answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
    });
    frmMain w(nullptr);
    w.LoadInteractive();
    EXPECT_FALSE(w.Engine().HasUnsavedResults());
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(WaitForIdle(w, 60000));
    const int rows = w.Engine().Results().RowCount();
    ASSERT_GE(rows, 3);

    answers = {QMessageBox::Cancel};
    w.Tool(ToolKey::keyNew)->trigger();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(w.Engine().Results().RowCount(), rows) << "Cancel keeps them";

    answers = {QMessageBox::Cancel};
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(asked.size(), 2);

    // Delete of the active profile in the options dialog: OK to the delete,
    // Cancel to the results question keeps the profile and the rows.
    answers = {QMessageBox::Ok, QMessageBox::Cancel};
    AnswerNextModal<frmOptions>([](frmOptions* d) {
        SelectProfile(d, QStringLiteral("Unsaved"));
        Press(d, "cmdDeleteProfile");
        Press(d, "cmdCancel");
    });
    w.Tool(ToolKey::keyOptions)->trigger();
    EXPECT_EQ(asked.size(), 4);
    EXPECT_TRUE(ProfileExists(QStringLiteral("Unsaved")));
    EXPECT_EQ(w.Engine().Results().RowCount(), rows);

    // Save writes them (the file dialog answered), and the close goes on.
    const QString file = QDir::tempPath() + QStringLiteral("/unsaved.txt");
    answers = {QMessageBox::Save};
    AnswerNextModal<QFileDialog>([file](QFileDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_TRUE(w.close());
    EXPECT_EQ(asked.size(), 5);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()).count(QStringLiteral(" ms, ")), rows);
    AnswerSchedulerNotices();
}

// Autosaved rows are in a file: closing asks nothing.
TEST(WindowRun, AutosavedResultsCloseWithoutAQuestion) {
    ProfileSettings p = LoopbackProfile(QStringLiteral("Autosaved"));
    p.NoOfPUT_GET = 2;
    p.AutoSaveResult = true;
    p.AutoSaveNo = 1;
    StoreActive(p);
    frmMain w(nullptr);
    w.LoadInteractive();
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(WaitForIdle(w, 60000));
    EXPECT_FALSE(w.Engine().HasUnsavedResults());
    DialogMessages::SetAnswerer([](const DialogMessages::Box& box) {
        if (!IsSchedulerNotice(box.text))
            ADD_FAILURE() << "asked: " << box.text.toStdString();
        return QMessageBox::Cancel;
    });
    EXPECT_TRUE(w.close());
    AnswerSchedulerNotices();
}

// While the connection check waits, panel 1 says so and panel 2 already
// names the library; another active profile is another session, whose
// library panel 2 names once it connects, and whose autosave file it gets.
TEST(WindowRun, StatusPanelsFollowTheCheckAndTheSession) {
    StoreActive(EmptyQueueProfile(QStringLiteral("Checking"), QStringLiteral("CHECKQM"), 30));
    {
        frmMain w(nullptr);
        w.LoadInteractive();
        auto* panel2 = w.findChild<QLabel*>(QStringLiteral("sbInfoPanel2"));
        // The check's get waits 30 s for a message that never comes; a
        // timer looks meanwhile (the point's own event loop runs it).
        QString status, library;
        bool checking = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!w.Engine().PointInProgress() || !panel2->isVisible())
                return;
            probe.stop();
            checking = !w.Engine().ConnectionChecked();
            status = StatusText(w);
            library = panel2->text();
            w.close();  // the point that waits is discarded
        });
        probe.start(50);
        w.Tool(ToolKey::keyStart)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 20000));
        EXPECT_TRUE(checking);
        EXPECT_EQ(status, QStringLiteral("Checking Connection..."));
        EXPECT_EQ(library, QStringLiteral("Using built-in queue manager (libmqm_r.so not found)"));
    }

    StoreActive(LoopbackProfile(QStringLiteral("First")));
    SaveProfile(LoopbackProfile(QStringLiteral("Other")), QStringLiteral("Other"));
    frmMain w(nullptr);
    w.LoadInteractive();
    auto* panel2 = w.findChild<QLabel*>(QStringLiteral("sbInfoPanel2"));
    w.Engine().MQPing();
    ASSERT_TRUE(panel2->isVisible());
    w.Engine().Settings().ActiveProfile = QStringLiteral("Other");
    w.Engine().Settings().ForceNew = true;
    w.Engine().AfterOptionsDialog();
    EXPECT_FALSE(panel2->isVisible()) << panel2->text().toStdString();
    EXPECT_EQ(w.Engine().State().AutosaveFileName, QStringLiteral("Other_Autosave.txt"));
    w.Engine().MQPing();
    EXPECT_TRUE(panel2->isVisible());
    EXPECT_EQ(panel2->text(), QStringLiteral("Using built-in queue manager (libmqm_r.so not found)"));
    w.close();
}

// At the design width the graph is 595 pixels wide: the newest of 25 shown
// points is drawn inside it, not beyond its right edge.
TEST(WindowRun, TheNewestPointIsDrawnInsideTheGraph) {
    ProfileSettings p = LoopbackProfile(QStringLiteral("Edge"));
    p.NoOfPUT_GET = 30;
    p.ForeColor = 0x0000FF;
    p.GridColor = 0x000000;  // nothing else in the point colour
    StoreActive(p);
    frmMain w(nullptr);
    w.LoadInteractive();
    w.resize(640, 540);
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(WaitForIdle(w, 60000));
    auto* monitor = w.findChild<PictureBox*>(QStringLiteral("picMonitor"));
    ASSERT_EQ(monitor->width(), 595);
    const clsHistoryMonitor& h = w.Engine().History();
    ASSERT_EQ(h.MaxIndex(), 30);
    const int step = GraphGeometry::Step(monitor->Width(), h.XIntervals());
    const int x = step * (h.XIntervals() - 1);
    ASSERT_LE(x, monitor->Width());
    const int64_t top = GraphGeometry::Top(h.MaxValue(), h.YScale());
    const int y = GraphGeometry::ValueY(h.ValueAt(29), monitor->Height(), top);
    // The circle around the newest point: its left and its top pixel.
    const QColor fore = PictureBox::ToQColor(p.ForeColor);
    EXPECT_EQ(monitor->PixelAt(x - 2, y), fore) << x << "," << y;
    EXPECT_EQ(monitor->PixelAt(x, y - 2), fore) << x << "," << y;
    w.close();
}

// While a run is on, only new points move the graph; when it is over the
// scroll bar does. The reload after the options dialog fits the bar's range
// to the shown intervals.
TEST(WindowRun, ScrollBarMovesTheGraphOnlyWhenIdleAndTheReloadFitsItsRange) {
    ProfileSettings p = LoopbackProfile(QStringLiteral("Scroll"));
    p.NoOfPUT_GET = 2;
    p.MeasureWaitInterval = 300;  // the cycle waits, processing events
    StoreActive(p);
    frmMain w(nullptr);
    w.LoadInteractive();
    w.resize(700, 600);
    clsHistoryMonitor& h = w.Engine().History();
    for (int i = 0; i < 40; ++i)
        h.AddPoint(i * 10, QStringLiteral("12:00:%1").arg(i, 2, 10, QLatin1Char('0')));
    auto* bar = w.findChild<QScrollBar*>(QStringLiteral("scrHistory"));
    auto* monitor = w.findChild<PictureBox*>(QStringLiteral("picMonitor"));

    bool tried = false, ignored = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (tried || !w.Engine().Running() || w.Engine().PointInProgress() || h.MaxIndex() <= 40)
            return;
        tried = true;
        const QImage before = monitor->Picture().copy();
        bar->setValue(0);
        ignored = monitor->Picture() == before;
    });
    probe.start(10);
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(WaitForIdle(w, 60000));
    probe.stop();
    ASSERT_TRUE(tried);
    EXPECT_TRUE(ignored);
    ASSERT_EQ(h.MaxIndex(), 42);
    EXPECT_EQ(bar->maximum(), 42 - 25);
    EXPECT_EQ(bar->value(), 42 - 25);

    // Idle: the bar moves the graph back to the first points.
    const QImage atEnd = monitor->Picture().copy();
    bar->setValue(0);
    EXPECT_NE(monitor->Picture(), atEnd);
    const QImage atStart = monitor->Picture().copy();
    bar->setValue(42 - 25);
    EXPECT_EQ(monitor->Picture(), atEnd);
    bar->setValue(0);
    EXPECT_EQ(monitor->Picture(), atStart);

    const auto reloadWith = [&](int16_t shown) {
        p.ShownIntervals = shown;
        SaveProfile(p, QStringLiteral("Scroll"));
        AnswerNextModal<frmOptions>([](frmOptions* d) { Press(d, "cmdCancel"); });
        w.Tool(ToolKey::keyOptions)->trigger();
    };
    bar->setValue(10);
    reloadWith(30);  // 42 points, 30 shown: the bar reaches 12, its value stays
    EXPECT_EQ(bar->maximum(), 12);
    EXPECT_EQ(bar->value(), 10);
    EXPECT_EQ(h.XIntervals(), 30);
    reloadWith(50);  // more shown than there are points
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(h.XIntervals(), 50);
    w.close();
}

TEST(WindowRun, OptionsDialogReloadsTheActiveProfile) {
    ProfileSettings p = LoopbackProfile(QStringLiteral("Opt"));
    p.NoOfPUT_GET = 2;
    StoreActive(p);
    SaveProfile(LoopbackProfile(QStringLiteral("Other")), QStringLiteral("Other"));
    frmMain w(nullptr);
    w.LoadInteractive();
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(WaitForIdle(w, 60000));
    ASSERT_EQ(w.Engine().Results().RowCount(), 2);

    // Another program changed the stored profile.
    p.ShownIntervals = 40;
    p.GridColor = 0x804020;
    p.ForeColor = 0x00FFFF;
    SaveProfile(p, QStringLiteral("Opt"));

    // Cancel without ForceNew: the profile is reloaded, the results stay.
    AnswerNextModal<frmOptions>([](frmOptions* d) { Press(d, "cmdCancel"); });
    w.Tool(ToolKey::keyOptions)->trigger();
    EXPECT_EQ(w.Engine().ActiveProfile().ShownIntervals, 40);
    EXPECT_EQ(w.Engine().History().XIntervals(), 40);
    EXPECT_EQ(w.Engine().History().PointColor(), 0x00FFFF);
    EXPECT_EQ(w.Engine().History().GridColor(), 0x804020);
    EXPECT_EQ(w.Engine().Results().RowCount(), 2);
    auto* monitor = w.findChild<PictureBox*>(QStringLiteral("picMonitor"));
    EXPECT_EQ(monitor->PixelAt(0, monitor->Height() / 3), PictureBox::ToQColor(0x804020));

    // OK with the same active profile: nothing changed, the results stay.
    AnswerNextModal<frmOptions>([](frmOptions* d) {
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("lActiveProfile"))->text(), "Opt");
        Press(d, "cmdOk");
    });
    w.Tool(ToolKey::keyOptions)->trigger();
    EXPECT_FALSE(w.Engine().Settings().ForceNew);
    EXPECT_EQ(w.Engine().Results().RowCount(), 2);

    // OK with another active profile: the columns are rebuilt, which clears the results.
    AnswerNextModal<frmOptions>([](frmOptions* d) {
        SelectProfile(d, QStringLiteral("Other"));
        Press(d, "cmdSetActiveProfile");
        Press(d, "cmdOk");
    });
    w.Tool(ToolKey::keyOptions)->trigger();
    EXPECT_TRUE(w.Engine().Settings().ForceNew);
    EXPECT_EQ(w.Engine().Results().RowCount(), 0);
    EXPECT_EQ(w.Engine().History().MaxIndex(), 0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("kavelin - Active profile : Other"));
    w.close();
}

// Saving the active profile with another queue in the dialog: after it
// closes the result columns are rebuilt, which starts a new result set.
TEST(WindowRun, SavingTheActiveProfileWithAnotherQueueRebuildsTheColumns) {
    DefineQueueManager(QStringLiteral("QMLOOP"),
                       QStringLiteral("DEFINE QLOCAL(LOOP.A)\nDEFINE QLOCAL(LOOP.B)\n"));
    ProfileSettings p = LoopbackProfile(QStringLiteral("Loop"));
    p.QueueManager = QStringLiteral("QMLOOP");
    p.Connectiontype = 1;
    p.NoOfPUT_GET = 2;
    p.MeasureWaitInterval = 1;
    p.MessageDataSize = 100;  // a size of the editor's list
    p.MessageDataDescr = QStringLiteral("100 Byte");
    p.VisibleResultColumns = 1 | 2 | 4;
    StoreActive(p);
    QStringList messages;
    RecordMessages(messages);
    frmMain w(nullptr);
    w.LoadInteractive();
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(WaitForIdle(w, 60000));
    ASSERT_EQ(w.Engine().Results().RowCount(), 2);
    const QStringList threeColumns = {"Date", "Time", "Response Time"};
    ASSERT_EQ(w.Engine().Results().HeaderTexts(), threeColumns);

    // A profile saved that is not the active one changes nothing here.
    AnswerNextModal<frmOptions>([](frmOptions* d) {
        Press(d, "cmdAddNewProfile");
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("txtProfileName")), "Spare");
        d->findChild<QLineEdit*>(QStringLiteral("txtSenderQueue"))->setText("ELSEWHERE");
        Press(d, "cmdSaveProfile");
        Press(d, "cmdOk");
    });
    w.Tool(ToolKey::keyOptions)->trigger();
    ASSERT_TRUE(LoadProfile(QStringLiteral("Spare")));
    EXPECT_EQ(w.Engine().Results().RowCount(), 2);
    EXPECT_EQ(w.Engine().ActiveProfile().SenderQueue.trimmed(), "SYSTEM.DEFAULT.LOCAL.QUEUE");

    // Unchanged queues: saved, and the results stay.
    AnswerNextModal<frmOptions>([](frmOptions* d) {
        SelectProfile(d, QStringLiteral("Loop"));
        Press(d, "cmdEditProfile");
        d->findChild<QLineEdit*>(QStringLiteral("txtNoShownIntervals"))->setText("30");
        Press(d, "cmdSaveProfile");
        Press(d, "cmdOk");
    });
    w.Tool(ToolKey::keyOptions)->trigger();
    EXPECT_EQ(w.Engine().ActiveProfile().ShownIntervals, 30);
    EXPECT_EQ(w.Engine().Results().RowCount(), 2);

    AnswerNextModal<frmOptions>([](frmOptions* d) {
        SelectProfile(d, QStringLiteral("Loop"));
        Press(d, "cmdEditProfile");
        d->findChild<QLineEdit*>(QStringLiteral("txtSenderQueue"))->setText("LOOP.A");
        d->findChild<QLineEdit*>(QStringLiteral("txtRecieverQueue"))->setText("LOOP.A");
        d->findChild<QListWidget*>(QStringLiteral("lstVisibleResults"))
            ->item(7)
            ->setCheckState(Qt::Checked);
        Press(d, "cmdSaveProfile");
        Press(d, "cmdOk");
    });
    w.Tool(ToolKey::keyOptions)->trigger();
    EXPECT_FALSE(w.Engine().Settings().ForceNew);
    EXPECT_EQ(w.Engine().Results().RowCount(), 0);
    EXPECT_EQ(w.Engine().Results().HeaderTexts(), threeColumns + QStringList{"Message Data"});
    EXPECT_EQ(w.Engine().ActiveProfile().SenderQueue.trimmed(), "LOOP.A");

    AnswerSchedulerNotices();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();

    // The next run measures on the new queue.
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(WaitForIdle(w, 60000));
    EXPECT_EQ(w.Engine().Results().RowCount(), 2);
    w.close();
}

// A first start: Options, Add New, a name, Save, Set Active, OK, Start.
TEST(WindowRun, ANewUserNamesAProfileInOptionsAndMeasures) {
    DeleteRegKey(HKEY_CURRENT_USER, QString::fromLatin1(kRootKey));
    CheckVersion();
    frmMain w(nullptr);
    w.LoadInteractive();
    w.Tool(ToolKey::keyStart)->trigger();
    EXPECT_EQ(StatusText(w), QStringLiteral("No profile selected as active"));

    QStringList messages;
    RecordMessages(messages);
    AnswerNextModal<frmOptions>([](frmOptions* d) {
        Press(d, "cmdAddNewProfile");
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("txtProfileName")), "First");
        Press(d, "cmdSaveProfile");
        SelectProfile(d, QStringLiteral("First"));
        Press(d, "cmdSetActiveProfile");
        Press(d, "cmdOk");
    });
    w.Tool(ToolKey::keyOptions)->trigger();
    AnswerSchedulerNotices();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("kavelin - Active profile : First"));
    const auto first = LoadProfile(QStringLiteral("First"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->SenderQueue.trimmed(), "SYSTEM.DEFAULT.LOCAL.QUEUE");

    // The new profile measures on the default queue, one point a second,
    // without end: two rows, then Stop.
    w.Tool(ToolKey::keyStart)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Engine().Results().RowCount() >= 2; }, 60000));
    w.Tool(ToolKey::keyPause)->trigger();
    ASSERT_TRUE(WaitForIdle(w, 60000));
    EXPECT_GE(w.Engine().Results().RowCount(), 2);
    EXPECT_EQ(w.Engine().Results().CellText(0, 2).isEmpty(), false);
    w.close();
}

}  // namespace
