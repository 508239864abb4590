#include "engine/Startup.h"

#include <unistd.h>

#include <QEventLoop>

#include "engine/MeasurementEngine.h"
#include "engine/RunProgress.h"
#include "engine/StopSignals.h"
#include "engine/clsHistoryMonitor.h"
#include "settings/ForeignText.h"

namespace {

// Without a window nobody sees the status bar, and a point whose data cannot
// be built adds no row: the reason would be lost behind an empty results file.
void ReportDataError(const MeasurementEngine& engine, FILE* err) {
    if (!engine.LastDataError().isEmpty())
        PrintProblemLine(err, engine.LastDataError());
}

// The reason is on standard error already (ReportDataError); the status
// tells a script or cron that the run was of no use.
bool MeasuredNothingForWantOfData(MeasurementEngine& engine) {
    return engine.PointCount() == 0 && !engine.LastDataError().isEmpty();
}

// Points were made and every one of them failed: the run measured nothing,
// as a script that goes on after it must learn. A run stopped before its
// first point made none.
bool EveryPointFailed(const RunProgress& progress) {
    return progress.Succeeded() == 0 && progress.Failed() > 0;
}

// The terminal that is to show the progress line, if standard error is one.
void ShowProgressOnTerminal(RunProgress& progress, FILE* err) {
    if (isatty(fileno(err)) == 1)
        progress.ShowOn(err, TerminalColumns(err));
}

}  // namespace

int RunUnattended(MeasurementEngine& engine, const QStringList& args, FILE* err) {
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &engine,
                     &MeasurementEngine::RequestStop);
    // Nobody sees the status bar: a mail that does not go out is said here.
    QObject::connect(&engine, &MeasurementEngine::mailFailed, [err](const QString& text) {
        PrintProblemLine(err, text);
    });
    stopSignals.DeliverPending();

    engine.BeginStartSequence();
    const bool prepared = engine.PrepareUnattended(args);
    for (const QString& fault : engine.LoadFaults())
        PrintProblemLine(err, fault);
    if (!prepared) {
        engine.Unload();  // saves the settings, as the end of every start does
        return 2;
    }

    const int64_t total = engine.ActiveProfile().NoOfPUT_GET;
    RunProgress progress(total < 1 ? 0 : total);
    ShowProgressOnTerminal(progress, err);
    engine.AddPointSink(&progress);
    struct SinkRemoval {
        MeasurementEngine& engine;
        RunProgress& progress;
        ~SinkRemoval() { engine.RemovePointSink(&progress); }
    } removal{engine, progress};

    if (total < 1) {
        // Scheduled run: the interval timer measures until a stop signal.
        QEventLoop loop;
        QObject::connect(&engine, &MeasurementEngine::stopped, &loop, &QEventLoop::quit);
        if (!engine.StopRequested())
            loop.exec();
        engine.RequestStop();
        progress.EndLine();
        ReportDataError(engine, err);
        if (!engine.Unload()) {
            PrintProblemLine(err, engine.LastSaveError());
            return 1;
        }
        return MeasuredNothingForWantOfData(engine) ? 1 : 0;
    }

    // At wait 0 no event is processed between points: the stop is looked at
    // before each one.
    engine.RunCounted({}, [] { return !StopSignals::Arrived(); });
    progress.EndLine();
    ReportDataError(engine, err);
    // The results file holds what became of the mails.
    engine.DrainMail();

    int status = 0;
    if (MeasuredNothingForWantOfData(engine)) {
        status = 1;
    } else if (EveryPointFailed(progress)) {
        PrintProblemLine(err, QStringLiteral("no point succeeded (%1 failed); the last failure: %2")
                                  .arg(progress.Failed())
                                  .arg(progress.LastFailure()));
        status = 1;
    }
    const QString fileName = engine.State().ResultsFileName;
    if (!engine.SaveToFile(fileName)) {
        PrintProblemLine(err, engine.LastSaveError());
        status = 1;
    }
    engine.Unload();
    return status;
}
