/*
 * Checks where the parts of the main window stand and how they answer the mouse and the keyboard.
 * The ArrangePanes tests try the bare geometry functions with fixed numbers; some WindowLayout
 * tests then use ArrangePanes as the reference for the widgets of a real frmMain, made anew for
 * each test. Mouse events are sent straight to the widgets, with positions for the splitter given
 * in client coordinates. The WindowPlacement tests store a position and size in the settings first
 * and follow them through the start and the close of a window.
 */
#include <cmath>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "engine/MeasurementEngine.h"
#include "engine/clsHistoryMonitor.h"
#include "engine/mainwindow/ArrangePanes.h"
#include "engine/mainwindow/PictureBox.h"
#include "engine/mainwindow/SplitterBar.h"
#include "engine/mainwindow/frmMain.h"
#include "periphery/HelpPage.h"
#include "settings/AppSettings.h"
#include "tests/mainwindow/WindowTestSupport.h"

namespace {

// W and H are the size of the frame and s the wanted top of the splitter bar. monitor, scroll,
// yScale and result count from the frame's corner, statistics and list from the corner of the
// result pane.
struct LayoutCase {
    int W, H, s;
    int sizerTop;
    QRect monitor, scroll, yScale, result, statistics, list;
};

// The first case, traced: the graph starts 4 below the top and leaves 16 for the scroll bar, so it
// is 248 - 4 - 16 = 228 high. The result pane starts under the bar, which is 5 high, at 253 and
// ends 8 above the frame's bottom, 400 - 253 - 8 = 139. In the last case the same sum is 250 - 245
// - 8 = -3, so the height is held at 1.
TEST(ArrangePanes, GeometryAtSeveralSizes) {
    const LayoutCase cases[] = {
        // design-like window
        {640,
         400,
         248,
         248,
         {43, 4, 595, 228},
         {43, 232, 593, 16},
         {0, 4, 41, 228},
         {4, 253, 632, 139},
         {467, 0, 161, 139},
         {0, 0, 463, 139}},
        // wide and tall, splitter lower down
        {1000,
         700,
         400,
         400,
         {43, 4, 955, 380},
         {43, 384, 953, 16},
         {0, 4, 41, 380},
         {4, 405, 992, 287},
         {827, 0, 161, 287},
         {0, 0, 823, 287}},
        // splitter below the frame: half the height, halves to the even side
        {600,
         201,
         248,
         100,
         {43, 4, 555, 80},
         {43, 84, 553, 16},
         {0, 4, 41, 80},
         {4, 105, 592, 88},
         {427, 0, 161, 88},
         {0, 0, 423, 88}},
        {600,
         203,
         248,
         102,
         {43, 4, 555, 82},
         {43, 86, 553, 16},
         {0, 4, 41, 82},
         {4, 107, 592, 88},
         {427, 0, 161, 88},
         {0, 0, 423, 88}},
        // very low frame: the result pane keeps a height of 1
        {600,
         250,
         240,
         240,
         {43, 4, 555, 220},
         {43, 224, 553, 16},
         {0, 4, 41, 220},
         {4, 245, 592, 1},
         {427, 0, 161, 1},
         {0, 0, 423, 1}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " s=" << c.s);
        const PaneLayout l = ArrangePanes(c.W, c.H, c.s);
        // For frame heights of 201 and 203 the halves are 100.5 and 101.5, which become 100 and
        // 102.
        EXPECT_EQ(l.sizerTop, c.sizerTop);
        EXPECT_EQ(l.sizer, QRect(0, c.sizerTop, c.W, 5));
        EXPECT_EQ(l.monitor, c.monitor);
        EXPECT_EQ(l.scroll, c.scroll);
        EXPECT_EQ(l.yScale, c.yScale);
        EXPECT_EQ(l.result, c.result);
        EXPECT_EQ(l.statistics, c.statistics);
        EXPECT_EQ(l.list, c.list);
    }
}

TEST(ArrangePanes, HistoryFrameLeavesRoomForToolbarAndBottomSpacer) {
    // The toolbar takes 40 at the top and 17 go at the bottom, which leaves a height of 443.
    EXPECT_EQ(HistoryFrameRect(640, 500), QRect(0, 40, 640, 500 - 9 - 8 - 40));
}

// The arguments are the bar's top, the cursor's distance from that top, the cursor's y in the
// client area and the client height. An accepted move gives top + distance - 4, as in 248 + 12 - 4
// = 256. The cursor's y must lie between 240 and 600 - 150 = 450, both included; outside that band
// the answer is -1.
TEST(ArrangePanes, SplitterFollowsOnlyInsideItsBand) {
    const int clientHeight = 600;
    // bar at 248 inside frHistory, cursor 12 below the bar's top
    EXPECT_EQ(SplitterDragTop(248, 12, 300, clientHeight), 256);
    EXPECT_EQ(SplitterDragTop(248, -150, 240, clientHeight), 94);  // exactly 240 from the top
    EXPECT_EQ(SplitterDragTop(248, 0, 239, clientHeight), -1);
    EXPECT_EQ(SplitterDragTop(248, -188, 100, clientHeight), -1);
    EXPECT_EQ(SplitterDragTop(248, 160, 450, clientHeight), 404);  // exactly 150 above the bottom
    EXPECT_EQ(SplitterDragTop(248, 161, 451, clientHeight), -1);
}

class WindowLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        w = std::make_unique<frmMain>(nullptr);
        w->LoadInteractive();
    }
    void TearDown() override {
        w->close();
        w.reset();
    }
    template <typename T>
    T* child(const char* name) {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        // ASSERT_ macros return without a value and so cannot stand in a function that returns
        // one; a wrong name is reported here and gives null.
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QWidget* client() { return w->centralWidget(); }
    // Sends a mouse event to the splitter at a position in client coordinates.
    void mouseOnSizer(QEvent::Type type, int clientY, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
        auto* sizer = child<SplitterBar>("picSizer");
        // Mapped anew for each event, because the bar moves during a drag and the same client
        // position then has another local y.
        const QPointF local(10, sizer->mapFrom(client(), QPoint(10, clientY)).y());
        QMouseEvent e(type, local, sizer->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(sizer, &e);
    }
    std::unique_ptr<frmMain> w;
};

TEST_F(WindowLayout, PanesFollowTheWindowSize) {
    w->resize(800, 700);
    const QRect frame = child<QWidget>("frHistory")->geometry();
    const QSize cs = client()->size();
    EXPECT_EQ(frame, QRect(0, 40, cs.width(), cs.height() - 57));
    EXPECT_EQ(child<QToolBar>("tbMenu")->geometry(), QRect(0, 0, cs.width(), 38));
    // 248 is where the bar stands in a new window.
    const PaneLayout l = ArrangePanes(frame.width(), frame.height(), 248);
    EXPECT_EQ(child<QWidget>("picMonitor")->geometry(), l.monitor);
    EXPECT_EQ(child<QWidget>("scrHistory")->geometry(), l.scroll);
    // The scale draws over the graph's height; its widget reaches down beside
    // the scroll bar.
    EXPECT_EQ(child<QWidget>("picYScale")->geometry(), l.yScale.adjusted(0, 0, 0, 16));
    EXPECT_EQ(child<PictureBox>("picYScale")->Height(), child<PictureBox>("picMonitor")->Height());
    EXPECT_EQ(child<QWidget>("picResult")->geometry(), l.result);
    EXPECT_EQ(child<QWidget>("frStatistics")->geometry(), l.statistics);
    EXPECT_EQ(child<QWidget>("lvResult")->geometry(), l.list);
    // The graph surface is redrawn at the new size.
    auto* monitor = child<PictureBox>("picMonitor");
    EXPECT_EQ(monitor->Picture().size(), monitor->size() * monitor->devicePixelRatio());
    // ...and so are the scale labels (yellow on black by default).
    // The label of 0 stands on the bottom line, its lower half below it.
    const QImage scale = child<PictureBox>("picYScale")->Picture();
    int yellow = 0, yellowBelow = 0;
    for (int y = 0; y < scale.height(); ++y)
        for (int x = 0; x < scale.width(); ++x) {
            // Strong red and green with little blue counts as yellow; the margins let smoothed
            // edges of the digits count too.
            const QColor c = scale.pixelColor(x, y);
            const bool isYellow = c.red() > 160 && c.green() > 160 && c.blue() < 80;
            yellow += isYellow;
            yellowBelow += isYellow && y > l.yScale.height();
        }
    EXPECT_GT(yellow, 5);
    EXPECT_GT(yellowBelow, 0);
}

// The percentile rows go below Average: with its spacing when the frame is tall
// enough, closer together when it is not, and never outside the frame at the
// smallest window. The three rows above keep their places.
TEST_F(WindowLayout, PercentileRowsGoBelowAverageAndStayInsideTheFrame) {
    const char* first[] = {"lMaxValue", "lMinValue", "lAverage"};
    const char* percentiles[] = {"lP50", "lP99", "lP999"};
    auto* frame = child<QWidget>("frStatistics");
    const int line = child<QWidget>("lMinValue")->y() - child<QWidget>("lMaxValue")->y();
    ASSERT_GT(line, 0);
    std::vector<QRect> places;
    for (const char* name : first)
        places.push_back(child<QWidget>(name)->geometry());
    // The second size is the smallest the window takes, where the frame is too low for the full
    // spacing.
    for (const QSize size : {QSize(900, 760), QSize(574, 500)}) {
        w->resize(size);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(child<QWidget>(first[i])->geometry(), places[static_cast<size_t>(i)]);
        // Starts at Average and moves down a row each time, so each row is compared with the one
        // right above it.
        QRect above = places.back();
        for (const char* name : percentiles) {
            const QRect r = child<QWidget>(name)->geometry();
            EXPECT_EQ(r.x(), above.x()) << name;
            EXPECT_EQ(r.size(), above.size()) << name;
            EXPECT_GT(r.y(), above.bottom()) << name;
            if (size.height() >= 700) {
                EXPECT_EQ(r.y() - above.y(), line) << name << " at " << size.height();
            }
            EXPECT_LE(r.bottom(), frame->height() - 2) << name << " at " << size.height();
            above = r;
        }
    }
    EXPECT_EQ(w->findChild<QLabel*>("lP999")->text(), "");
}

TEST_F(WindowLayout, SplitterDragMovesOnlyTheBarUntilRelease) {
    w->resize(700, 640);
    auto* sizer = child<SplitterBar>("picSizer");
    auto* monitor = child<QWidget>("picMonitor");
    ASSERT_EQ(sizer->y(), 248);
    const int monitorHeight = monitor->height();

    // The frame starts at 40 in the client area and the bar at 248 in the frame, so this hits the
    // bar 2 below its top, inside its height of 5.
    mouseOnSizer(QEvent::MouseButtonPress, 40 + 248 + 2, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(sizer->Dragging());
    EXPECT_EQ(sizer->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));

    mouseOnSizer(QEvent::MouseMove, 40 + 248 + 12, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(sizer->y(), 256);
    EXPECT_EQ(monitor->height(), monitorHeight);  // nothing else moves yet
    // Over the result pane the bar is drawn on top of the table.
    const QImage shown = child<QWidget>("frHistory")->grab().toImage();
    // 258 lies within the bar, which covers 256 to 260; the dragging grey there shows that no pane
    // hides it.
    EXPECT_EQ(shown.pixelColor(200, 256 + 2), QColor(0x80, 0x80, 0x80));

    // 100 from the top is outside the band: the bar stays where it was.
    mouseOnSizer(QEvent::MouseMove, 100, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(sizer->y(), 256);

    mouseOnSizer(QEvent::MouseButtonRelease, 100, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(sizer->Dragging());
    EXPECT_NE(sizer->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
    // The release lies outside the band, so the panes follow the last accepted top, 256: the graph
    // gets a height of 236 and the result pane starts at 261.
    EXPECT_EQ(monitor->height(), 256 - 4 - 16);
    EXPECT_EQ(child<QWidget>("picResult")->y(), 256 + 5);
}

TEST_F(WindowLayout, SplitterStopsAbove150FromTheBottomAndOtherButtonEndsDrag) {
    w->resize(700, 640);
    auto* sizer = child<SplitterBar>("picSizer");
    const int limit = client()->height() - 150;
    mouseOnSizer(QEvent::MouseButtonPress, 40 + 248 + 2, Qt::LeftButton, Qt::LeftButton);
    mouseOnSizer(QEvent::MouseMove, limit, Qt::NoButton, Qt::LeftButton);
    const int atLimit = sizer->y();
    // 288 is the bar's top in client coordinates, 40 + 248, so the bracket is the cursor's
    // distance from the bar.
    EXPECT_EQ(atLimit, 248 + (limit - 288) - 4);
    mouseOnSizer(QEvent::MouseMove, limit + 20, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(sizer->y(), atLimit);
    // A right click during the drag ends it like a release.
    mouseOnSizer(QEvent::MouseButtonPress, limit, Qt::RightButton,
                 Qt::LeftButton | Qt::RightButton);
    EXPECT_FALSE(sizer->Dragging());
    // The 20 are the 4 above the graph and the 16 of the scroll bar. The graph has its new height,
    // so the right click finished the drag and did not cancel it.
    EXPECT_EQ(child<QWidget>("picMonitor")->height(), atLimit - 20);
}

TEST_F(WindowLayout, SplitterBelowTheFrameMovesToHalfItsHeight) {
    w->resize(700, 900);
    auto* sizer = child<SplitterBar>("picSizer");
    const int low = client()->height() - 150;
    mouseOnSizer(QEvent::MouseButtonPress, 40 + 248 + 2, Qt::LeftButton, Qt::LeftButton);
    mouseOnSizer(QEvent::MouseMove, low, Qt::NoButton, Qt::LeftButton);
    mouseOnSizer(QEvent::MouseButtonRelease, low, Qt::LeftButton, Qt::NoButton);
    ASSERT_GT(sizer->y(), 500);
    w->resize(700, 500);
    const int H = child<QWidget>("frHistory")->height();
    ASSERT_LT(H, 500);
    // The bar was left more than 500 down and the frame is now lower than that, so the rule for a
    // bar below the frame applies: half the height, halves to the even number. For a height of 443
    // that is 221.5, so 222.
    EXPECT_EQ(sizer->y(), static_cast<int>(std::lrint(H / 2.0)));
}

TEST_F(WindowLayout, ToolTipShowsTheTimeAndValueOfThePointUnderTheMouse) {
    w->resize(700, 600);
    clsHistoryMonitor& h = w->Engine().History();
    // Point i has the value 10 * i and a time that ends in i, so a tooltip tells which point it
    // came from.
    for (int i = 0; i < 30; ++i)
        h.AddPoint(i * 10, QStringLiteral("12:00:%1").arg(i, 2, 10, QLatin1Char('0')));
    w->SetScrollBar(0, 5, 5);
    w->SetScrollBar(0, 20, 10);  // the window starts at point 10
    auto* monitor = child<PictureBox>("picMonitor");
    // The graph is 24 steps wide. With a window that starts at point 10, a mouse at 2 * step is
    // over point 12, value 120. At 22 * step it would be point 32, but the last one is 29, so the
    // tooltip is empty.
    const int step = static_cast<int>(std::lrint(monitor->width() / 24.0));
    const auto hover = [&](int x) {
        const QPointF pos(x, 20);
        QMouseEvent e(QEvent::MouseMove, pos, monitor->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(monitor, &e);
        return monitor->toolTip();
    };
    EXPECT_EQ(hover(2 * step), QStringLiteral("12:00:12 : 120 ms"));
    EXPECT_EQ(hover(0), QStringLiteral("12:00:10 : 100 ms"));
    EXPECT_EQ(hover(22 * step), QString());  // beyond the last point
    // A refresh re-reads the point at the last position after the graph moved.
    hover(2 * step);
    // The same mouse position now stands for point 0 + 2, whose value is 20; no mouse event is
    // sent in between.
    w->SetScrollBar(0, 20, 0);
    w->RefreshToolTip();
    EXPECT_EQ(monitor->toolTip(), QStringLiteral("12:00:02 : 20 ms"));
}

TEST_F(WindowLayout, WindowCannotBeMadeSmallerThanTheMinimum) {
    EXPECT_EQ(w->minimumSize(), QSize(574, 500));
    w->resize(300, 200);
    EXPECT_EQ(w->size(), QSize(574, 500));
    w->resize(900, 700);  // larger sizes are unaffected
    EXPECT_EQ(w->size(), QSize(900, 700));
}

TEST_F(WindowLayout, ToolbarHasSevenCaptionedButtonsWithIcons) {
    const char* keys[] = {"keyOptions", "keyStart", "keyPause", "keyNew",
                          "keySave",    "keyAbout", "keyHelp"};
    const char* captions[] = {"&Options", "Start", "Stop", "&New", "Save", "&About", "&Help"};
    const auto actions = child<QToolBar>("tbMenu")->actions();
    ASSERT_EQ(actions.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(actions[i]->objectName(), QString::fromLatin1(keys[i]));
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(captions[i]));
        for (int side : {16, 24}) {
            // The ratio of 1.0 makes one icon unit one pixel, so the width checked next does not
            // depend on the screen.
            const QImage img = actions[i]->icon().pixmap(QSize(side, side), 1.0).toImage();
            ASSERT_EQ(img.width(), side);
            int opaque = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    opaque += qAlpha(img.pixel(x, y)) > 128;
            // An empty or nearly transparent icon fails: more than an eighth must be opaque, so
            // over 32 of 256 pixels at 16 and over 72 of 576 at 24.
            EXPECT_GT(opaque, side * side / 8) << keys[i] << " at " << side;
        }
    }
    EXPECT_EQ(child<QToolBar>("tbMenu")->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("kavelin - Active profile : "));
}

// Built without the fixture, because the first look must come before LoadInteractive.
TEST(WindowToolbar, BeforeTheFirstRunOnlyStartNewAndTheDialogsAreOn) {
    const auto expectIdle = [](frmMain& w, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(w.Tool(ToolKey::keyOptions)->isEnabled());
        EXPECT_TRUE(w.Tool(ToolKey::keyStart)->isEnabled());
        EXPECT_FALSE(w.Tool(ToolKey::keyPause)->isEnabled());
        EXPECT_TRUE(w.Tool(ToolKey::keyNew)->isEnabled());
        EXPECT_FALSE(w.Tool(ToolKey::keySave)->isEnabled());
        EXPECT_TRUE(w.Tool(ToolKey::keyAbout)->isEnabled());
        EXPECT_TRUE(w.Tool(ToolKey::keyHelp)->isEnabled());
    };
    frmMain w(nullptr);
    expectIdle(w, "built");
    w.LoadInteractive();
    expectIdle(w, "after the interactive start");
    w.Tool(ToolKey::keyNew)->trigger();
    expectIdle(w, "after New");
    w.close();
}

TEST_F(WindowLayout, CaptionsWithAnAccessKeyAnswerToAlt) {
    w->activateWindow();
    // These shortcuts work only while their window is active, so the key presses wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const struct {
        ToolKey key;
        Qt::Key letter;
    } keys[] = {{ToolKey::keyOptions, Qt::Key_O},
                {ToolKey::keyNew, Qt::Key_N},
                {ToolKey::keyAbout, Qt::Key_A},
                {ToolKey::keyHelp, Qt::Key_H}};
    for (const auto& k : keys) {
        QAction* action = w->Tool(k.key);
        EXPECT_EQ(action->shortcut(), QKeySequence(Qt::ALT | k.letter))
            << action->objectName().toStdString();
    }
    // The key reaches the button: Alt+N clears the results like a click.
    QSignalSpy triggered(w->Tool(ToolKey::keyNew), &QAction::triggered);
    QTest::keyClick(w.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(WindowLayout, StartStopAndSaveHaveKeysInTheirToolTipsAndTabReachesTheToolbar) {
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const struct {
        ToolKey key;
        QKeySequence keys;
        const char* tip;
    } keys[] = {{ToolKey::keyStart, QKeySequence(Qt::Key_F5), "Start (F5)"},
                {ToolKey::keyPause, QKeySequence(Qt::SHIFT | Qt::Key_F5), "Stop (Shift+F5)"},
                {ToolKey::keySave, QKeySequence(Qt::CTRL | Qt::Key_S), "Save (Ctrl+S)"}};
    for (const auto& k : keys) {
        EXPECT_EQ(w->Tool(k.key)->shortcut(), k.keys);
        EXPECT_EQ(w->Tool(k.key)->toolTip(), QString::fromLatin1(k.tip));
    }
    QSignalSpy started(w->Tool(ToolKey::keyStart), &QAction::triggered);
    QTest::keyClick(w.get(), Qt::Key_F5);
    EXPECT_EQ(started.count(), 1);

    // From the table, Tab comes to the toolbar's buttons, and Space presses one.
    auto* toolbar = child<QToolBar>("tbMenu");
    child<QTableView>("lvResult")->setFocus();
    QWidget* reached = nullptr;
    // The bound makes a focus chain that skips the toolbar fail instead of looping for ever.
    for (int i = 0; i < 20 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() && QApplication::focusWidget()->parentWidget() == toolbar)
            reached = QApplication::focusWidget();
    }
    ASSERT_NE(reached, nullptr) << "Tab never reached the toolbar";
    auto* help = toolbar->widgetForAction(w->Tool(ToolKey::keyHelp));
    help->setFocus();
    QSignalSpy helped(w->Tool(ToolKey::keyHelp), &QAction::triggered);
    QStringList messages;
    RecordMessages(messages);
    // /bin/true takes the guide in place of a real viewer and simply ends with success.
    w->setDocumentOpener(QStringLiteral("/bin/true"));
    QTest::keyClick(help, Qt::Key_Space);
    EXPECT_EQ(helped.count(), 1);
    // The answerer refers to the local messages, so it must go before that list does.
    DialogMessages::SetAnswerer({});
}

TEST_F(WindowLayout, HelpHandsTheGuideToTheDesktopOrSaysWhereItIs) {
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened"));
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script writes its argument to a side file and then renames it, so the record appears
    // only when it is complete. mv needs its full path because PATH will hold nothing but this
    // folder.
    opener.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp'\n/bin/mv '%1.tmp' '%1'\n")
                     .arg(record)
                     .toUtf8());
    // Linux refuses to run a file that is still open for writing, and the script's text must be
    // written out first.
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");

    qputenv("PATH", bin.path().toLocal8Bit());
    w->Tool(ToolKey::keyHelp)->trigger();
    // The opener runs as its own process, so its record may come later than the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 5000));
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()), HelpPagePath());

    // No opener at all: the message says where the guide is.
    QFile::remove(bin.filePath(QStringLiteral("xdg-open")));
    QStringList messages;
    RecordMessages(messages);
    w->Tool(ToolKey::keyHelp)->trigger();
    DialogMessages::SetAnswerer({});
    // Put back before the next ASSERT, which could leave the function and keep the changed PATH
    // for the tests after it.
    qputenv("PATH", oldPath);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("It is at:\n") + HelpPagePath()))
        << messages[0].toStdString();
}

// Stores a window placement of 700 x 560 at (30, 40).
void StorePlacement() {
    CheckVersion();
    AppSettings s = NewSettings();
    s.Left = 30;
    s.Top = 40;
    s.Width = 700;
    s.Height = 560;
    SaveSettings(s);
}

TEST(WindowPlacement, RoundTripThroughTheHive) {
    StorePlacement();
    {
        frmMain w(nullptr);
        w.LoadInteractive();
        EXPECT_EQ(w.pos(), QPoint(30, 40));
        EXPECT_EQ(w.size(), QSize(700, 560));
        w.move(50, 60);
        w.resize(720, 580);
        // close stores the placement, and the end of the block destroys the window before the
        // settings are read again.
        w.close();
    }
    const auto stored = LoadSettings();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->Left, 50);
    EXPECT_EQ(stored->Top, 60);
    EXPECT_EQ(stored->Width, 720);
    EXPECT_EQ(stored->Height, 580);
}

TEST(WindowPlacement, AMaximisedOrMinimisedCloseStoresTheNormalPlacement) {
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        SCOPED_TRACE(state == Qt::WindowMaximized ? "maximised" : "minimised");
        StorePlacement();
        // Each start finds the window where the one before left it: it never creeps.
        for (int start = 0; start < 3; ++start) {
            frmMain w(nullptr);
            w.LoadInteractive();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            EXPECT_EQ(w.pos(), QPoint(30, 40)) << "start " << start;
            EXPECT_EQ(w.size(), QSize(700, 560)) << "start " << start;
            w.setWindowState(state);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowState() & state; }, 5000));
            // Runs the event loop a little longer, so that moves and resizes which follow the
            // change of state can arrive before the close.
            QTest::qWait(50);
            w.close();
            const auto stored = LoadSettings();
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(QPoint(stored->Left, stored->Top), QPoint(30, 40)) << "start " << start;
            EXPECT_EQ(QSize(stored->Width, stored->Height), QSize(700, 560)) << "start " << start;
        }
    }
}

TEST(WindowPlacement, PlacementBeyondTheScreenIsIgnored) {
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    CheckVersion();
    // Each corner lies just past the right or the lower edge when the desktop starts at 0, 0.
    for (const QPoint corner : {QPoint(desk.width(), 10), QPoint(10, desk.height())}) {
        AppSettings s = NewSettings();
        s.Left = corner.x();
        s.Top = corner.y();
        // Larger than the minimum of 574 x 500 and unlike the 640 x 540 expected below, so the
        // window's size tells whether the stored one was used.
        s.Width = 610;
        s.Height = 520;
        SaveSettings(s);
        frmMain w(nullptr);
        w.LoadInteractive();
        EXPECT_EQ(w.size(), QSize(640, 540)) << corner.x() << "," << corner.y();
        EXPECT_NE(w.pos(), corner);
        w.close();
    }
}

}  // namespace
