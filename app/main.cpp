#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include "app/LongOptions.h"
#include "engine/CommandLine.h"
#include "engine/HeadlessView.h"
#include "engine/MeasurementEngine.h"
#include "engine/Startup.h"
#include "engine/StopSignals.h"
#include "engine/mainwindow/frmMain.h"
#include "net/smpt.h"

namespace {

// Mails already handed over are still delivered, within this time.
constexpr int kMailDrainMs = 10000;

int RunInteractive(int argc, char** argv) {
    QApplication app(argc, argv);
    smpt mail;
    frmMain w(&mail);
    w.LoadInteractive();
    const int status = app.exec();
    mail.WaitForPendingMails(kMailDrainMs);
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
        MeasurementEngine engine(view, &mail, ticks);
        status = RunUnattended(engine, LimitCommandLineArgs(args), stderr);
    }
    mail.WaitForPendingMails(kMailDrainMs);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: a run stopped in its first milliseconds still
    // ends normally, with status 0 and a results file.
    if (argc > 1 && std::strncmp(argv[1], "--", 2) != 0)
        StopSignals::InstallEarly();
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
