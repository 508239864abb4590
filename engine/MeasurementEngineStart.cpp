// The starts, the reload after the options dialog and the end of the program.
#include <QFileInfo>

#include "engine/CommandLine.h"
#include "engine/EngineRooms.h"
#include "engine/IMainView.h"
#include "engine/MeasurementEngine.h"
#include "engine/PingLoader.h"
#include "engine/ResultsFile.h"
#include "engine/StopSignals.h"
#include "settings/Hive.h"
#include "settings/Paths.h"

void MeasurementEngine::Rooms::ReportLoadFault(const QString& text) {
    view.SetStatusText(text);
    AddProgramMessage(text);
}

void MeasurementEngine::Rooms::ResetAutosave() {
    state.AutosaveCounter = 0;
    NameAutosave();
}

void MeasurementEngine::Rooms::NameAutosave() {
    state.AutosaveFileName =
        FileNamePart(session.Profile().ProfileName.trimmed()) + QStringLiteral("_Autosave.txt");
}

void MeasurementEngine::BeginStartSequence() {
    CheckVersion();
    r_->run.Reset();
    r_->cycle.Reset();
    r_->presenter.setAutoSizeDue(false);
    ProcessState& state = r_->state;
    state.ScheduledRun = false;
    state.MailAvailable = false;
    state.ResultsFileName.clear();
    state.TimerResolution = r_->cycle.MeasureTimerResolution();
    r_->results.setTimerResolution(state.TimerResolution);
    // Warm-up: loads the ping library before the first measurement.
    PingHost(QStringLiteral("localhost"), 32, 128, 1, 0);
}

void MeasurementEngine::InteractiveStart() {
    BeginStartSequence();
    r_->session.LoadApp();
    r_->presenter.ShowActiveProfileCaption();
    r_->session.LoadActiveProfile();
    ShowResultColumns();
    for (const QString& fault : r_->session.LoadFaults())
        r_->ReportLoadFault(fault);
    r_->ResetAutosave();
    r_->notifier.Connect();
    r_->presenter.NewHistory();
    r_->presenter.SetGraphColors();
    r_->presenter.DrawYScale();
    r_->feed.Configure();
    // What the start said is no result to keep.
    r_->savedRows = r_->results.RowCount();
}

bool MeasurementEngine::PrepareUnattended(const QStringList& args) {
    setUnattended(true);
    SettingsSession& session = r_->session;
    ProcessState& state = r_->state;
    session.LoadApp();
    session.Profile().ReconnectRequired = true;
    r_->presenter.ShowActiveProfileCaption();

    CommandLineTarget target{session.Settings(),
                             session.Profile(),
                             state.ResultsFileName,
                             state.ScheduledRun,
                             DataFolder(),
                             r_->Now(),
                             [&session](const QString& name) { return session.LoadProfile(name); }};
    if (!ParseCommandLine(args, target)) {
        // Nothing is measured, so the unload that follows writes no results.
        state.ScheduledRun = false;
        state.ResultsFileName.clear();
        r_->view.ShowUsage(UsageText(QLatin1String(ViewPresenter::kProgramName)));
        return false;
    }
    // Results names are never used again, so no later save of the same name
    // would find what a killed run left half-made in their folder.
    if (state.ScheduledRun)
        RemoveStaleTemporaryFiles(QFileInfo(state.ResultsFileName).absolutePath());
    r_->ResetAutosave();
    r_->notifier.Connect();
    ShowResultColumns();
    for (const QString& fault : session.LoadFaults())
        r_->ReportLoadFault(fault);
    r_->presenter.NewHistory();
    r_->feed.Configure();
    Start();
    return true;
}

void MeasurementEngine::AfterOptionsDialog() {
    // What the dialog changed, it stored itself (field by field).
    SettingsSession& session = r_->session;
    const qsizetype faults = session.LoadFaults().size();
    const bool newSession = session.ReloadAfterOptions();
    if (session.Settings().ForceNew)
        r_->cycle.DropSession();
    // The autosave file is named after the profile being measured.
    r_->NameAutosave();
    // The columns are rebuilt after the reload: after a switch of the active
    // profile they must be those of the new one, not of the one replaced.
    if (newSession) {
        ShowResultColumns();
        r_->cycle.ForgetLibrary();
    }
    r_->presenter.ShowReloadedProfile();
    for (qsizetype i = faults; i < session.LoadFaults().size(); ++i)
        r_->ReportLoadFault(session.LoadFaults()[i]);
    r_->notifier.Connect();
}

bool MeasurementEngine::Unload() {
    // A point that is out is on the call stack below this call (the event
    // loop of the point runs it). It is not waited for: its MQ call may not
    // return for a whole wait interval. It returns (and is discarded) once
    // the stack unwinds. Nor is the session released here, since a
    // disconnect may hang as well: ShutDownMQ does it, with a time limit.
    r_->run.Close();
    // After a stop (or as the window closes) the end comes within two
    // seconds: the results file first, and the settings only as long as a
    // hive that another program holds locked lets them.
    if (r_->run.StopRequested() || !r_->unattended)
        Hive::LimitWaits(kHiveWaitAfterStopMs);
    r_->run.EndWait();
    bool saved = true;
    if (r_->state.ScheduledRun) {
        // The results file holds what became of the mails.
        DrainMail();
        // Two runs started in the same second build the same name; neither may
        // replace the other's results.
        saved = SaveToFile(r_->state.ResultsFileName, WholeFile::Mode::NewName);
    }
    if (const int32_t rc = r_->session.SaveAtExit(); rc != ERROR_SUCCESS)
        r_->view.ReportProblem(
            QStringLiteral("The application settings were not saved: %1").arg(HiveErrorText(rc)));
    r_->feed.Finish();
    r_->cycle.DropSession();
    return saved;
}
