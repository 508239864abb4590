#include <cstdio>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include "app/LongOptions.h"
#include "engine/CommandLine.h"
#include "engine/HeadlessView.h"
#include "engine/MQWorker.h"
#include "engine/MeasurementEngine.h"
#include "engine/Startup.h"
#include "engine/mainwindow/frmMain.h"
#include "net/smpt.h"

namespace {

// Everything is stored by now; only the MQ thread is still inside a call that
// cannot be interrupted. Ending here keeps the program from waiting for it.
[[noreturn]] void EndWithoutMQThread(int status) {
    std::fflush(nullptr);
    _exit(status);
}

int RunInteractive(int argc, char** argv) {
    QApplication app(argc, argv);
    smpt mail;
    frmMain w(&mail);
    w.LoadInteractive();
    const int status = app.exec();
    // Mails already handed over are still delivered, within this time.
    mail.WaitForPendingMails(MeasurementEngine::kMailDrainMs);
    if (!w.Engine().ShutDownMQ(MQWorker::kShutDownGraceMs))
        EndWithoutMQThread(status);
    return status;
}

// No display needed: unattended runs work from cron, over SSH and in CI.
int RunHeadless(int argc, char** argv, const QStringList& args) {
    QCoreApplication app(argc, argv);
    smpt mail;
    HeadlessView view;
    view.usageStream = stderr;
    MonotonicTickSource ticks;
    int status = 0;
    {
        // The mails are drained before the results file is written.
        MeasurementEngine engine(view, &mail, ticks);
        status = RunUnattended(engine, LimitCommandLineArgs(args), stderr);
        if (!engine.ShutDownMQ(MQWorker::kShutDownGraceMs))
            EndWithoutMQThread(status);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        QCoreApplication app(argc, argv);
        return HandleLongOptions(args).value_or(0);
    }
    if (args.isEmpty())
        return RunInteractive(argc, argv);
    return RunHeadless(argc, argv, args);
}
