// The windows behind "Test Ping" and "Traceroute". Runs through
// tests/net/own_netns.sh, in a network namespace of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "options/dialog/NetworkTools.h"
#include "options/dialog/TracerouteDialog.h"
#include "periphery/DialogMessages.h"
#include "tests/net/OwnNetns.h"
#include "tests/net/QtPrinters.h"

namespace {

// Drives the ping box and the traceroute dialog with real runs, mostly against the loopback
// address, while message boxes are recorded instead of shown. The answerer set in SetUp appends
// each box to boxes and answers Ok, so a test can read what the user would have seen without a
// modal window blocking it. The trace tests build a dialog, call Start and then open it, and
// follow its widgets and Trace() through WaitFor. The last test goes through the blocking
// RunTraceroute call instead and closes the dialog from a timer.
class NetworkTools : public ::testing::Test {
  protected:
    void SetUp() override {
        DialogMessages::SetAnswerer([this](const DialogMessages::Box& box) {
            boxes << box;
            return QMessageBox::Ok;
        });
    }
    // The answerer holds this fixture's address, and gtest destroys the fixture after each test,
    // so it has to be taken out here. Otherwise a later box would be appended to a list that no
    // longer exists.
    void TearDown() override { DialogMessages::SetAnswerer({}); }
    QList<DialogMessages::Box> boxes;
};

TEST_F(NetworkTools, TestPingShowsTheReplyLineOrWhyNothingWasSent) {
    QWidget page;
    RunTestPing(&page, " 127.0.0.1 ", "128", "1", 64);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "KAVELIN");
    EXPECT_EQ(boxes[0].parent, &page);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(boxes[0].text.contains(
        QRegularExpression(R"(^Reply from 127\.0\.0\.1: 64 bytes, time: \d+ ms, TTL: \d+ ms$)")))
        << boxes[0].text.toStdString();

    RunTestPing(&page, "127.0.0.1", "128", "x", 64);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, "Timeout (s) must be a whole number. No ping was sent.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(NetworkTools, TheTraceDialogShowsTheWholeOutputAndThenOffersClose) {
    TracerouteDialog dialog(nullptr, "127.0.0.1");
    ASSERT_TRUE(dialog.Start());
    dialog.open();
    // The button's caption serves as the end signal: it reads "Cancel" during the trace and
    // "Close" once it is over.
    ASSERT_TRUE(WaitFor([&] { return dialog.cmdCancel->text() == "Close"; }, 20000));
    EXPECT_EQ(dialog.lblStatus->text(), "The trace to 127.0.0.1 has finished.");
    // Comparing with the raw bytes of the trace, decoded in the local encoding, catches lost,
    // doubled or added text, which a check of the first line alone would miss.
    EXPECT_EQ(dialog.txtOutput->toPlainText(), QString::fromLocal8Bit(dialog.Trace().Output()));
    EXPECT_TRUE(dialog.txtOutput->toPlainText().startsWith("traceroute to 127.0.0.1"));
    EXPECT_TRUE(dialog.txtOutput->isReadOnly());
    EXPECT_TRUE(dialog.txtOutput->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(NetworkTools, CancelEndsTheTraceAndKeepsWhatItShowed) {
    // The trace must still be running when it is cancelled, so the test needs the host that the
    // script's namespace provides. With no such host it stops here and names the script to use.
    ASSERT_FALSE(SilentHost().isEmpty()) << "run through tests/net/own_netns.sh";
    TracerouteDialog dialog(nullptr, " " + SilentHost() + " ");
    ASSERT_TRUE(dialog.Start());
    dialog.open();
    // Taken while the trace runs, because the number is needed after the end to ask the system
    // whether the process is really gone.
    const qint64 pid = dialog.Trace().ProcessId();
    EXPECT_EQ(dialog.lblStatus->text(),
              "Tracing the route to " + SilentHost() + " with traceroute ...");
    // The dialog stays responsive while the trace runs: output arrives, timers fire.
    bool ticked = false;
    QTimer::singleShot(100, [&] { ticked = true; });
    ASSERT_TRUE(
        WaitFor([&] { return ticked && !dialog.txtOutput->toPlainText().isEmpty(); }, 10000));
    EXPECT_EQ(dialog.cmdCancel->text(), "Cancel");
    EXPECT_TRUE(dialog.Trace().IsRunning());

    // This first click only ends the trace. The dialog stays open with its output, and the same
    // button then reads "Close", whereas a click after a finished trace closes the dialog.
    QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !dialog.Trace().IsRunning(); }, 5000));
    EXPECT_FALSE(ProcessExists(pid));
    // The status line gets up to a second of its own, since it need not change at the same moment
    // as IsRunning().
    EXPECT_TRUE(WaitFor(
        [&] {
            return dialog.lblStatus->text() == "The trace to " + SilentHost() + " was cancelled.";
        },
        1000));
    EXPECT_EQ(dialog.cmdCancel->text(), "Close");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.txtOutput->toPlainText().startsWith("traceroute to " + SilentHost()));
}

TEST_F(NetworkTools, EscapeClosesTheDialogAndEndsTheTrace) {
    ASSERT_FALSE(SilentHost().isEmpty()) << "run through tests/net/own_netns.sh";
    TracerouteDialog dialog(nullptr, SilentHost());
    ASSERT_TRUE(dialog.Start());
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    // Escape hides the dialog at once, but the trace may take a little longer to end, so this is
    // waited for while the dialog object still exists.
    EXPECT_TRUE(WaitFor([&] { return !dialog.Trace().IsRunning(); }, 5000));
}

TEST_F(NetworkTools, WithoutATracingProgramTheDialogDoesNotStart) {
    QTemporaryDir empty;
    TracerouteDialog dialog(nullptr, "127.0.0.1");
    // Start is given an empty directory as the only place to search, so the result does not depend
    // on what the machine has installed.
    EXPECT_FALSE(dialog.Start({empty.path()}));
    EXPECT_TRUE(dialog.Error().contains("Neither traceroute nor tracepath is installed"))
        << dialog.Error().toStdString();
}

TEST_F(NetworkTools, RunTracerouteWaitsInTheDialogUntilItIsClosed) {
    bool sawDialog = false;
    // RunTraceroute returns only after the dialog is closed, so the timer that closes it must be
    // running before the call. Its ticks are delivered by the event loop that runs while the
    // dialog is open.
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* dialog = qobject_cast<TracerouteDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->cmdCancel->text() == "Close") {
            // The text is read before the click, as the dialog may not outlive its closing. The
            // timer is stopped first too, so no further tick can act on the dialog.
            sawDialog = dialog->txtOutput->toPlainText().startsWith("traceroute to 127.0.0.1");
            poll->stop();
            poll->deleteLater();
            dialog->cmdCancel->click();
        }
    });
    poll->start();
    QWidget page;
    RunTraceroute(&page, "127.0.0.1");
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(boxes.isEmpty());
}

}  // namespace
