#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include "app/Capabilities.h"
#include "app/EndWithoutMQThread.h"
#include "app/LongOptions.h"
#include "app/RunOptions.h"
#include "engine/CommandLine.h"
#include "engine/HeadlessView.h"
#include "engine/ITickSource.h"
#include "engine/MQWorker.h"
#include "engine/MeasurementEngine.h"
#include "engine/Startup.h"
#include "engine/StopSignals.h"
#include "net/smpt.h"
#include "scheduling/ScheduledTaskRun.h"
#include "settings/Paths.h"
#include "settings/SecureEnvironment.h"

namespace {

// The window lives in lib/kavelin/libkavelin-window.so (app/window): the
// program itself does not link the GUI stack, whose loading would otherwise
// take most of the first milliseconds of every unattended run.
int RunInteractive(int argc, char** argv, const TelemetryOverrides& overrides) {
    const QString path = PrivateLibraryFolder() + QStringLiteral("/libkavelin-window.so");
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    using RunWindow = int (*)(int, char**, const TelemetryOverrides*);
    auto run = module ? reinterpret_cast<RunWindow>(dlsym(module, "KavelinRunWindow")) : nullptr;
    if (!run) {
        const char* why = dlerror();
        std::fprintf(stderr, "kavelin: cannot start the window: %s\n",
                     why ? why : "no entry point KavelinRunWindow");
        return 1;
    }
    return run(argc, argv, &overrides);
}

// No display needed: unattended runs work from cron, over SSH and in CI.
// `mqThreadBlocked` tells that the MQ thread is still inside a call.
int RunHeadless(int argc, char** argv, const QStringList& args,
                const TelemetryOverrides& overrides, bool& mqThreadBlocked) {
    // Qt's own event loop rather than GLib's: a probe that waits between
    // points wakes up for every point, and each wake-up through GLib costs
    // more CPU. The variable is read once, as the application is made.
    const bool chosen = qEnvironmentVariableIsSet("QT_NO_GLIB");
    if (!chosen)
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    if (!chosen)
        qunsetenv("QT_NO_GLIB");
    smpt mail;
    HeadlessView view;
    view.usageStream = stderr;
    view.problemStream = stderr;
    MonotonicTickSource ticks;
    int status = 0;
    {
        // The mails are drained before the results file is written.
        MeasurementEngine engine(view, &mail, ticks);
        engine.setTelemetryOverrides(overrides);
        if (args.size() > kMaxCommandLineArgs)
            std::fprintf(stderr, "kavelin: only the first %d arguments of a run are read; "
                                 "dropped: %s\n",
                         kMaxCommandLineArgs,
                         args.mid(kMaxCommandLineArgs).join(QLatin1Char(' ')).toLocal8Bit().constData());
        status = RunUnattended(engine, LimitCommandLineArgs(args), stderr);
        mqThreadBlocked = !engine.ShutDownMQ(MQWorker::kShutDownGraceMs);
    }
    return status;
}

// Before anything else, for an unattended run: a run stopped in its first
// milliseconds still ends normally, with status 0 and a results file. A stop
// that came while the libraries loaded (bin/kavelin keeps the signals blocked
// until here) is delivered as they are unblocked.
void InstallStopHandling(int argc, char** argv) {
    int first = 1;
    // The options for the run may go before it (--jsonl FILE and the like).
    while (first < argc) {
        const int words = RunOptionWords(QString::fromLocal8Bit(argv[first]));
        if (words == 0)
            break;
        first += words;
    }
    if (first < argc && !IsProgramOption(QString::fromLocal8Bit(argv[first])))
        StopSignals::InstallEarly();
    StopSignals::Release();
}

// With raised privileges (setcap for the ICMP socket) the caller's
// environment chooses no folder and no library; say which settings it had.
void ScrubEnvironment() {
    const std::vector<std::string> ignored = ScrubEnvironmentInSecureMode();
    if (ignored.empty())
        return;
    std::string names;
    for (const std::string& name : ignored)
        names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "kavelin: running with raised privileges: %s ignored\n", names.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    InstallStopHandling(argc, argv);
    ScrubEnvironment();
    OpenPingSocketAndDropCapabilities();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    TelemetryOverrides overrides;
    if (const auto status = TakeRunOptions(args, &overrides, stderr))
        return *status;
    if (!args.isEmpty() && IsProgramOption(args.first())) {
        QCoreApplication app(argc, argv);
        return HandleLongOptions(args).value_or(0);
    }
    if (args.isEmpty())
        return RunInteractive(argc, argv, overrides);
    // A task run records its exit status before the program ends.
    bool mqThreadBlocked = false;
    const int status =
        RunAsTask(args, [&] { return RunHeadless(argc, argv, args, overrides, mqThreadBlocked); });
    if (mqThreadBlocked)
        EndWithoutMQThread(status);
    return status;
}
