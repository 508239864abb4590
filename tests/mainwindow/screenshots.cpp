// Captures the pictures of the user guide: the idle window, a run of 60
// points with the graph scrolled back, its Statistics frame, the about box and
// every page of the options dialog. Run it with its own XDG folders (it stores
// demo profiles) on the offscreen platform:
//   kavelin_screenshots OUTPUT_DIR
#include <cstdio>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "engine/MeasurementEngine.h"
#include "engine/mainwindow/PictureBox.h"
#include "engine/mainwindow/frmMain.h"
#include "options/dialog/frmOptions.h"
#include "periphery/DialogMessages.h"
#include "periphery/frmAbout.h"
#include "settings/ProfileStore.h"
#include "tests/mainwindow/WindowTestSupport.h"

namespace {

// The options dialog: the profile list, each page of the profile panel with
// the demo profile open, and the Mail page.
void SaveOptionsPages(frmMain& w, const QDir& out, const QString& suffix) {
    ProfileSettings night = LoopbackProfile(QStringLiteral("Night"));
    night.QueueManager = QStringLiteral("QM1");
    night.SenderQueue = QStringLiteral("RQM1.KAVELIN");
    night.RecieverQueue = QStringLiteral("LQQM1.KAVELIN");
    night.Connectiontype = 1;
    night.MeasureWaitInterval = 1000;
    night.MessageDataSize = 1024;
    night.MessageDataDescr = QStringLiteral("1 kByte");
    night.EnableEMailNotification = true;
    night.EMail = QStringLiteral("ops@example.org, mq-team@example.org");
    night.ResponseLimit = 250;
    night.ShowPingStatistics = true;
    night.PingAddress = QStringLiteral("mqhost.example.org");
    SaveProfile(night, QStringLiteral("Night"));
    AppSettings& settings = w.Engine().Settings();
    settings.SMTPServer = QStringLiteral("127.0.0.1");
    settings.DefaultEMail = QStringLiteral("ops@example.org");
    settings.LocalQueueManager = QStringLiteral("QM1");
    settings.RemoteQueueManager = QStringLiteral("QUEUEMANAGER2");
    settings.LocalIP = QStringLiteral("mqhost1.example.org");
    settings.RemoteIP = QStringLiteral("mqhost2.example.org");

    // The big-message warning of the demo profile is answered.
    DialogMessages::SetAnswerer([](const DialogMessages::Box&) { return QMessageBox::Ok; });
    frmOptions options(settings, w.Engine().ActiveProfile(), &w);
    options.show();
    QTest::qWait(50);
    const auto save = [&](const char* name) {
        QTest::qWait(30);
        options.grab().save(
            out.filePath(QStringLiteral("%1%2.png").arg(QLatin1String(name), suffix)));
    };
    auto* list = options.findChild<QListWidget*>(QStringLiteral("lstProfiles"));
    list->setCurrentRow(1);
    save("options");
    options.findChild<QPushButton*>(QStringLiteral("cmdEditProfile"))->click();
    auto* pages = options.findChild<QTabWidget*>(QStringLiteral("tsProfiles"));
    const char* names[] = {"options-queue", "options-message", "options-gui",
                           "options-notification", "options-network"};
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        save(names[i]);
    }
    options.findChild<QPushButton*>(QStringLiteral("cmdCancelProfile"))->click();
    auto* tabs = options.findChild<QTabWidget*>(QStringLiteral("tsOptions"));
    tabs->setCurrentIndex(1);
    options.findChild<QPushButton*>(QStringLiteral("cmdGenerateScript"))->click();
    save("options-setup");
    tabs->setCurrentIndex(3);
    save("options-mail");
    DialogMessages::SetAnswerer({});
    options.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kavelin_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    ProfileSettings p = LoopbackProfile(QStringLiteral("Demo"));
    p.NoOfPUT_GET = 60;
    p.MeasureWaitInterval = 0;
    // A real size of the profile editor's list: a round trip of a megabyte
    // takes a few milliseconds, so the graph shows a line, not zeros.
    p.MessageDataSize = 1024000;
    p.MessageDataDescr = QStringLiteral("1 MByte");
    p.VisibleResultColumns = 1 | 2 | 4 | 128 | 256 | 512;
    StoreActive(p);

    // The pointer stays off the window: a button under it would be drawn
    // raised as if hovered.
    QCursor::setPos(4000, 4000);
    frmMain w(nullptr);
    w.LoadInteractive();
    w.move(0, 0);
    w.resize(780, 580);
    QTest::qWait(50);
    w.grab().save(out.filePath(QStringLiteral("idle%1.png").arg(suffix)));

    w.Tool(ToolKey::keyStart)->trigger();
    if (!QTest::qWaitFor([&] { return !w.Engine().Running() && !w.Engine().PointInProgress(); },
                         120000)) {
        std::fprintf(stderr, "the run did not end\n");
        return 1;
    }
    w.findChild<QScrollBar*>(QStringLiteral("scrHistory"))->setValue(20);
    auto* monitor = w.findChild<PictureBox*>(QStringLiteral("picMonitor"));
    const QPointF pos(monitor->width() / 3.0, monitor->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, pos, monitor->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(monitor, &move);
    QTest::qWait(50);
    w.grab().save(out.filePath(QStringLiteral("run%1.png").arg(suffix)));
    std::printf("tool-tip at the mouse: %s\n", qPrintable(monitor->toolTip()));
    // The percentile labels follow the last point within half a second.
    QTest::qWait(600);
    w.findChild<QWidget*>(QStringLiteral("frStatistics"))
        ->grab()
        .save(out.filePath(QStringLiteral("statistics%1.png").arg(suffix)));

    frmAbout about(&w);
    about.show();
    QTest::qWait(50);
    about.grab().save(out.filePath(QStringLiteral("about%1.png").arg(suffix)));
    about.close();

    SaveOptionsPages(w, out, suffix);
    w.close();
    return 0;
}
