// Captures the pictures of the user guide: the idle window, a run of 60
// points with the graph scrolled back, its Statistics frame, the about box and
// the options dialog. Run it with its
// own XDG folders (it stores a demo profile) on the offscreen platform:
//   kavelin_screenshots OUTPUT_DIR
#include <cstdio>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "engine/MeasurementEngine.h"
#include "engine/mainwindow/OptionsPlaceholderDialog.h"
#include "engine/mainwindow/PictureBox.h"
#include "engine/mainwindow/frmMain.h"
#include "periphery/frmAbout.h"
#include "settings/ProfileStore.h"
#include "tests/mainwindow/WindowTestSupport.h"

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

    OptionsPlaceholderDialog options(QStringLiteral("Demo"), ListProfiles(), &w);
    options.show();
    QTest::qWait(50);
    options.grab().save(out.filePath(QStringLiteral("options%1.png").arg(suffix)));
    options.close();
    w.close();
    return 0;
}
