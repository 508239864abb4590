#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#include "app/LongOptions.h"
#include "app/RunOptions.h"
#include "engine/CommandLine.h"
#include "engine/HeadlessView.h"
#include "engine/MeasurementEngine.h"
#include "engine/Startup.h"
#include "engine/mainwindow/frmMain.h"
#include "net/smpt.h"

namespace {

// Mails already handed over are still delivered, within this time.
constexpr int kMailDrainMs = 10000;

int RunInteractive(int argc, char** argv, const TelemetryOverrides& overrides) {
    QApplication app(argc, argv);
    smpt mail;
    frmMain w(&mail);
    w.Engine().setTelemetryOverrides(overrides);
    w.LoadInteractive();
    const int status = app.exec();
    mail.WaitForPendingMails(kMailDrainMs);
    return status;
}

// No display needed: unattended runs work from cron, over SSH and in CI.
int RunHeadless(int argc, char** argv, const QStringList& args,
                const TelemetryOverrides& overrides) {
    QCoreApplication app(argc, argv);
    smpt mail;
    HeadlessView view;
    view.usageStream = stderr;
    view.problemStream = stderr;
    MonotonicTickSource ticks;
    int status = 0;
    {
        MeasurementEngine engine(view, &mail, ticks);
        engine.setTelemetryOverrides(overrides);
        status = RunUnattended(engine, LimitCommandLineArgs(args), stderr);
    }
    mail.WaitForPendingMails(kMailDrainMs);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    TelemetryOverrides overrides;
    if (const auto status = TakeRunOptions(args, &overrides, stderr))
        return *status;
    if (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        QCoreApplication app(argc, argv);
        return HandleLongOptions(args).value_or(0);
    }
    if (args.isEmpty())
        return RunInteractive(argc, argv, overrides);
    return RunHeadless(argc, argv, args, overrides);
}
