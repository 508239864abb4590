#include "engine/Startup.h"

#include <unistd.h>

#include <QEventLoop>

#include "engine/MeasurementEngine.h"
#include "engine/StatisticsText.h"
#include "engine/StopSignals.h"
#include "engine/clsHistoryMonitor.h"
#include "settings/ForeignText.h"

namespace {

void Print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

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
    if (total < 1) {
        // Scheduled run: the interval timer measures until a stop signal.
        QEventLoop loop;
        QObject::connect(&engine, &MeasurementEngine::stopped, &loop, &QEventLoop::quit);
        if (!engine.StopRequested())
            loop.exec();
        engine.RequestStop();
        ReportDataError(engine, err);
        if (!engine.Unload()) {
            PrintProblemLine(err, engine.LastSaveError());
            return 1;
        }
        return MeasuredNothingForWantOfData(engine) ? 1 : 0;
    }

    const bool tty = isatty(fileno(err)) == 1;
    engine.RunCounted([&](int64_t point) {
        if (!tty)
            return;
        const clsHistoryMonitor& h = engine.History();
        const QString last =
            h.MaxIndex() > 0 ? MsText(h.ValueAt(h.MaxIndex() - 1)) : QStringLiteral("-");
        const QString average =
            h.MaxIndex() > 0 ? AverageText(h.GetAverage()) : QStringLiteral("-");
        Print(err, QStringLiteral("\rPoint %1 of %2, last %3, average %4\x1b[K")
                       .arg(point)
                       .arg(total)
                       .arg(last, average));
    });
    if (tty)
        Print(err, QStringLiteral("\n"));
    ReportDataError(engine, err);
    // The results file holds what became of the mails.
    engine.DrainMail();

    int status = MeasuredNothingForWantOfData(engine) ? 1 : 0;
    const QString fileName = engine.State().ResultsFileName;
    if (!engine.SaveToFile(fileName)) {
        PrintProblemLine(err, engine.LastSaveError());
        status = 1;
    }
    engine.Unload();
    return status;
}
