// The interactive start: the main window and the GUI stack it needs. Built
// as a module that the program loads only when it starts without arguments,
// so that an unattended run loads Qt Core and Network alone and catches its
// stop signals a few milliseconds after exec.

#include <QApplication>

#include "app/EndWithoutMQThread.h"
#include "engine/MQWorker.h"
#include "engine/MeasurementEngine.h"
#include "engine/mainwindow/frmMain.h"
#include "metrics/TelemetryConfig.h"
#include "net/smpt.h"

// `overrides`: --jsonl, --metrics and --pushgateway, when the program was
// started with them alone.
extern "C" __attribute__((visibility("default"))) int KavelinRunWindow(
    int argc, char** argv, const TelemetryOverrides* overrides) {
    QApplication app(argc, argv);
    smpt mail;
    frmMain w(&mail);
    if (overrides)
        w.Engine().setTelemetryOverrides(*overrides);
    w.LoadInteractive();
    const int status = app.exec();
    // Mails already handed over are still delivered, within this time.
    mail.WaitForPendingMails(MeasurementEngine::kMailDrainMs);
    if (!w.Engine().ShutDownMQ(MQWorker::kShutDownGraceMs))
        EndWithoutMQThread(status);
    return status;
}
