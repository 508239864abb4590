#pragma once

// The inside of MeasurementEngine: its rooms, built in the order in which
// they depend on each other, and the routing between them. Only the
// engine's own sources include this.

#include <functional>

#include <QDateTime>
#include <QString>

#include "engine/MeasurementEngine.h"
#include "engine/Notifier.h"
#include "engine/PointCycle.h"
#include "engine/ProcessState.h"
#include "engine/ResultTableModel.h"
#include "engine/RunControl.h"
#include "engine/SettingsSession.h"
#include "engine/TelemetryFeed.h"
#include "engine/ViewPresenter.h"

struct MeasurementEngine::Rooms {
    Rooms(MeasurementEngine& engine, IMainView& view, IMailSender* mail, ITickSource& ticks);

    // Everything after the end tick of a measured point: the table, the
    // graph, the figures, the sinks, the mail and the autosave. Returns the
    // status text of a mail that did not go out.
    QString FinishPoint(const PointOutcome& outcome, bool countsForRun);
    void AddProgramMessage(const QString& text);
    void ReportLoadFault(const QString& text);
    void ReportTelemetryProblem(const QString& text, bool runMessage);
    void ResetAutosave();
    void NameAutosave();
    QDateTime Now() const { return clock.local(); }
    int64_t NowUtcMicros() const;

    MeasurementEngine& engine;
    IMainView& view;
    // Read by the MQ thread at every point: a cache line of its own, not one
    // that this thread writes at every point (the message data beside it
    // cost each point a line moved between the processors and back).
    struct alignas(64) Clock {
        std::function<QDateTime()> local;
        bool custom = false;
    } clock;
    bool unattended = false;
    ProcessState state;
    QString lastSaveError;
    qsizetype savedRows = 0;  // rows of the table that the last whole save wrote

    SettingsSession session;
    ResultTableModel results;
    TelemetryFeed feed;
    ViewPresenter presenter;
    RunControl run;
    PointCycle cycle;
    // Last, so that it goes first: the sender may outlive the engine.
    Notifier notifier;
};
