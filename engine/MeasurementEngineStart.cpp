// Start sequence, reloads and the end of the program.
#include <QCoreApplication>
#include <QFileInfo>

#include "engine/CommandLine.h"
#include "engine/IHistoryCanvas.h"
#include "engine/IMailSender.h"
#include "engine/IMainView.h"
#include "engine/MQWorker.h"
#include "engine/MeasurementEngine.h"
#include "engine/PingLoader.h"
#include "engine/ResultTableModel.h"
#include "engine/ResultsFile.h"
#include "engine/StopSignals.h"
#include "engine/YScale.h"
#include "engine/clsHistoryMonitor.h"
#include "settings/Hive.h"
#include "settings/Paths.h"
#include "settings/ProfileStore.h"

namespace {

const QString kProgramName = QStringLiteral("kavelin");

}  // namespace

void MeasurementEngine::BeginStartSequence() {
    CheckVersion();
    running_ = false;
    pointCount_ = 0;
    sessionReady_ = false;
    connectionChecked_ = false;
    autoSizePending_ = false;
    messageDataLength_ = -1;
    state_.ScheduledRun = false;
    state_.MailAvailable = false;
    state_.ResultsFileName.clear();
    state_.TimerResolution = MeasureTimerResolution();
    results_->setTimerResolution(state_.TimerResolution);
    // Warm-up: loads the ping library before the first measurement.
    PingHost(QStringLiteral("localhost"), 32, 128, 1, 0);
}

void MeasurementEngine::ConnectMail() {
    if (!mail_)
        return;
    try {
        if (mail_->ConnectMailSrv(settings_.SMTPServer.trimmed(),
                                  static_cast<uint16_t>(settings_.PortNumber)))
            state_.MailAvailable = true;
    } catch (const std::exception&) {
        // A mail server that cannot be reached leaves MailAvailable as it was.
    }
}

void MeasurementEngine::LoadAppSettings() {
    // All or nothing: a failed load keeps the defaults, and the stored values
    // stay as they are (SaveSettingsAtExit).
    settings_ = NewSettings();
    QString unreadable;
    if (auto stored = LoadSettings(&unreadable)) {
        settings_ = *stored;
    } else {
        loadFaults_ << QStringLiteral("The application settings could not be read: %1 is not a "
                                      "valid value. The defaults are used; the stored settings "
                                      "are kept.")
                           .arg(unreadable);
    }
    loadedSettings_ = settings_;
}

std::optional<ProfileSettings> MeasurementEngine::LoadProfileReporting(const QString& name) {
    QString unreadable;
    auto loaded = LoadProfile(name, &unreadable);
    if (!loaded && ProfileExists(name)) {
        loadFaults_ << QStringLiteral("Profile '%1' could not be read: %2 is not a valid value.")
                           .arg(name, unreadable);
    }
    return loaded;
}

void MeasurementEngine::ReportLoadFault(const QString& text) {
    view_.SetStatusText(text);
    AddProgramMessage(text);
}

int32_t MeasurementEngine::SaveSettingsAtExit() {
    const int32_t rc = SaveChangedSettings(settings_, loadedSettings_);
    if (rc == ERROR_SUCCESS)
        loadedSettings_ = settings_;
    return rc;
}

void MeasurementEngine::ResetAutosave() {
    state_.AutosaveCounter = 0;
    NameAutosave();
}

void MeasurementEngine::NameAutosave() {
    state_.AutosaveFileName =
        FileNamePart(profile_.ProfileName.trimmed()) + QStringLiteral("_Autosave.txt");
}

void MeasurementEngine::InteractiveStart() {
    BeginStartSequence();
    LoadAppSettings();
    ShowActiveProfileCaption();
    profile_ = NewProfile();
    const QString active = settings_.ActiveProfile.trimmed();
    if (!active.isEmpty()) {
        if (auto loaded = LoadProfileReporting(active))
            profile_ = *loaded;
    }
    profile_.ReconnectRequired = true;
    ShowResultColumns();
    for (const QString& fault : loadFaults_)
        ReportLoadFault(fault);
    ResetAutosave();
    ConnectMail();
    NewHistory();
    SetGraphColors();
    DrawYScale();
    ConfigureTelemetry();
    // What the start said is no result to keep.
    savedRows_ = results_->RowCount();
}

bool MeasurementEngine::PrepareUnattended(const QStringList& args) {
    unattended_ = true;
    LoadAppSettings();
    profile_.ReconnectRequired = true;
    ShowActiveProfileCaption();

    CommandLineTarget target{settings_,
                             profile_,
                             state_.ResultsFileName,
                             state_.ScheduledRun,
                             DataFolder(),
                             Now(),
                             [this](const QString& name) { return LoadProfileReporting(name); }};
    if (!ParseCommandLine(args, target)) {
        // Nothing is measured, so the unload that follows writes no results.
        state_.ScheduledRun = false;
        state_.ResultsFileName.clear();
        view_.ShowUsage(UsageText(kProgramName));
        return false;
    }
    // Results names are never used again, so no later save of the same name
    // would find what a killed run left half-made in their folder.
    if (state_.ScheduledRun)
        RemoveStaleTemporaryFiles(QFileInfo(state_.ResultsFileName).absolutePath());
    ResetAutosave();
    ConnectMail();
    ShowResultColumns();
    for (const QString& fault : loadFaults_)
        ReportLoadFault(fault);
    NewHistory();
    ConfigureTelemetry();
    Start();
    return true;
}

void MeasurementEngine::RunCounted(const std::function<void(int64_t)>& progress,
                                   const std::function<bool()>& goOn) {
    timer_.stop();
    for (int64_t i = 0; i < profile_.NoOfPUT_GET; ++i) {
        if (stopRequested_ || (goOn && !goOn()))
            break;
        // Without a wait the next point follows at once: the sinks hear of
        // this one while that one is out (and of the last one below).
        backToBack_ = i + 1 < profile_.NoOfPUT_GET && WholeSteps(profile_.MeasureWaitInterval) == 0;
        MQPing();  // a failed point is ignored; Halt does not shorten the loop
        backToBack_ = false;
        if (progress)
            progress(i + 1);
        DoWait(profile_.MeasureWaitInterval);
    }
    sinks_.Flush();
}

void MeasurementEngine::AfterOptionsDialog() {
    // What the dialog changed, it stored itself (field by field).
    loadedSettings_ = settings_;
    const QString active = settings_.ActiveProfile.trimmed();
    // A reload that fails keeps what the engine had (its session flag too).
    const bool reconnect = profile_.ReconnectRequired;
    const qsizetype faults = loadFaults_.size();
    if (active.isEmpty()) {
        profile_ = NewProfile();
    } else if (auto loaded = LoadProfileReporting(active)) {
        profile_ = *loaded;
    }
    // Another active profile names other queues, perhaps another queue
    // manager: the session of the old one must not measure on.
    if (settings_.ForceNew)
        sessionReady_ = false;
    // The autosave file is named after the profile being measured.
    NameAutosave();
    profile_.ReconnectRequired = profile_.ReconnectRequired || reconnect || settings_.ForceNew;
    // The columns are rebuilt after the reload: after a switch of the active
    // profile they must be those of the new one, not of the one replaced.
    if (reconnect || settings_.ForceNew) {
        ShowResultColumns();
        // Panel 2 names the next session's library once it connects.
        libraryStatus_.clear();
        builtInQueueManager_ = false;
        view_.SetLibraryText(QString());
    }
    ShowActiveProfileCaption();
    SetGraphColors();
    DrawYScale();
    const int over = history_->MaxIndex() - profile_.ShownIntervals;
    if (over < 0)
        view_.SetScrollBar(0, 0, 0);
    else
        view_.SetScrollBar(0, over, std::min(view_.ScrollValue(), over));
    history_->setXIntervals(profile_.ShownIntervals);
    history_->RefreshHistory(view_.ScrollValue());
    view_.GraphChanged();
    for (qsizetype i = faults; i < loadFaults_.size(); ++i)
        ReportLoadFault(loadFaults_[i]);
    ConnectMail();
}

void MeasurementEngine::OnScrollChanged(int value) {
    if (running_)
        return;  // every new point sets the scroll bar itself
    history_->RefreshHistory(value);
    view_.GraphChanged();
}

bool MeasurementEngine::Unload() {
    // A point that is out is on the call stack below this call (the event
    // loop of the point runs it). It is not waited for: its MQ call may not
    // return for a whole wait interval. It returns (and is discarded) once
    // the stack unwinds. Nor is the session released here, since a
    // disconnect may hang as well: ShutDownMQ does it, with a time limit.
    timer_.stop();
    if (running_)
        Halt();
    closing_ = true;
    if (pointInProgress_)
        worker_->StopWaiting();
    // After a stop (or as the window closes) the end comes within two
    // seconds: the results file first, and the settings only as long as a
    // hive that another program holds locked lets them.
    if (stopRequested_ || !unattended_)
        Hive::LimitWaits(kHiveWaitAfterStopMs);
    EndWait();
    bool saved = true;
    if (state_.ScheduledRun) {
        // The results file holds what became of the mails.
        DrainMail();
        // Two runs started in the same second build the same name; neither may
        // replace the other's results.
        saved = SaveToFile(state_.ResultsFileName, WholeFile::Mode::NewName);
    }
    if (const int32_t rc = SaveSettingsAtExit(); rc != ERROR_SUCCESS)
        view_.ReportProblem(
            QStringLiteral("The application settings were not saved: %1").arg(HiveErrorText(rc)));
    FinishTelemetry();
    sessionReady_ = false;
    return saved;
}

void MeasurementEngine::ShowActiveProfileCaption() {
    view_.SetCaption(kProgramName + QStringLiteral(" - Active profile : ") +
                     settings_.ActiveProfile.trimmed());
}

void MeasurementEngine::SetGraphColors() {
    history_->setGridColor(profile_.GridColor);
    history_->setPointColor(profile_.ForeColor);
    history_->setBackColor(profile_.BackColor);
    if (IHistoryCanvas* scale = view_.YScaleCanvas()) {
        scale->SetBackColor(profile_.BackColor);
        scale->SetForeColor(profile_.ScaleColor);
    }
}

void MeasurementEngine::DrawYScale() {
    if (IHistoryCanvas* scale = view_.YScaleCanvas())
        ::DrawYScale(*scale, *history_);
    view_.GraphChanged();
}
