/*
 * Builds the parts of the engine and joins them with callbacks, so that the parts reach each other
 * and the main window without knowing the engine. A finished point comes back from the cycle into
 * FinishPoint, which feeds the result table, the graph, the statistics, the telemetry, the mail
 * and the autosave in that order. Clear takes the same state back to empty, and SaveToFile writes
 * the table with a header drawn from settings and figures. What they share, such as the count of
 * saved rows and the last save error, is kept in Rooms. Most other methods only forward a call.
 */
#include "engine/MeasurementEngine.h"

#include "engine/EngineRooms.h"
#include "engine/IMainView.h"
#include "engine/NotificationText.h"
#include "engine/ResultsFile.h"
#include "engine/WallClock.h"
#include "settings/ForeignText.h"
#include "settings/Paths.h"

// Several callbacks name parts that are built later: those given to run use cycle, while cycle
// itself needs run. This holds only as long as the constructors store the callbacks and do not
// call them. Members are initialised in the order of their declaration, not of this list, so
// moving a declaration can hand out a part that does not exist yet.
MeasurementEngine::Rooms::Rooms(MeasurementEngine& e, IMainView& v, IMailSender* mail,
                                ITickSource& ticks)
    : engine(e),
      view(v),
      clock{[] { return CurrentWallTime().Local(); }},
      feed(
          session, [this] { return NowUtcMicros(); },
          [this](const QString& text, bool runMessage) {
              ReportTelemetryProblem(text, runMessage);
          }),
      presenter(view, session, feed.Statistics()),
      run(view, session, feed,
          {[this] { cycle.MQPing(); }, [this] { return cycle.PointInProgress(); },
           [this] { return cycle.RebuildData(); }, [this] { cycle.StopWaiting(); }}),
      // The clock is read on the MQ thread through this indirection, so a later
      // setClock() is seen there as well (only while no point is out).
      cycle(view, session, state, ticks,
            [this] { return clock.custom ? WallTimeOf(clock.local()) : CurrentWallTime(); }, run,
            presenter, feed,
            {[this](const PointOutcome& o, bool counts) { return FinishPoint(o, counts); },
             [this](const QString& text) { AddProgramMessage(text); },
             [this] { Q_EMIT engine.pointFinished(); }}),
      notifier(
          mail, view, session, state, feed,
          [this](const QString& text) { AddProgramMessage(text); },
          [this] {
              // The text is put together when the notifier asks for it, so it carries the
              // settings, figures and rows of that moment.
              return NotificationMessage(Now(), session.Settings(), session.Profile(),
                                         presenter.MinText(), presenter.MaxText(),
                                         presenter.AverageText(), results);
          }) {}

// Follows the same choice of clock as the cycle, so telemetry times and point times agree under a
// custom clock too.
int64_t MeasurementEngine::Rooms::NowUtcMicros() const {
    return clock.custom ? WallTimeOf(clock.local()).utcMicros : CurrentWallTime().utcMicros;
}

// Called by the cycle once per finished point. A point with countsForRun false still gets its row,
// its place in the graph and its mail check; it just does not advance the run's count. The return
// value is the mail status, for the cycle to show.
QString MeasurementEngine::Rooms::FinishPoint(const PointOutcome& outcome, bool countsForRun) {
    const ProfileSettings& profile = session.Profile();
    // The unsigned difference stays right when the tick counter wraps between the two readings: a
    // start of 4294967290 and an end of 10 give 16.
    const uint32_t responseTime = outcome.endTick - outcome.startTick;  // modulo 2^32
    const int64_t responseUs = outcome.ResponseMicroseconds();
    const QString pingReply = profile.ShowPingStatistics ? outcome.pingReply : QString();
    const int64_t localSecs = outcome.start.LocalSeconds();
    // The row goes in before the autosave below, so the saved file includes the point that
    // triggered it.
    results.AddResultRow(localSecs, cycle.MessageDataText(), profile.PersistentData, responseTime,
                         pingReply, profile.ShowPingStatistics, responseUs);
    presenter.ShowPoint(responseTime, localSecs);
    // Must come before RefreshPercentiles: the presenter reads the feed's own statistics, and
    // would otherwise show percentiles that lack this point.
    feed.Record(responseUs, countsForRun);
    presenter.RefreshPercentiles();
    feed.PointMeasured(outcome, responseTime, responseUs,
                       static_cast<int64_t>(state.MessageData.size()), cycle.Serving());

    // A mail that did not go out is what the status bar says after this point.
    const QString mailStatus = notifier.Notify(responseTime);

    // Counts points even while autosave is off. With AutoSaveNo at 10 the tenth point saves; if
    // the counter already stands at 25 when autosave is switched on, the next point saves at once,
    // which a test for equality would miss.
    ++state.AutosaveCounter;
    if (profile.AutoSaveResult && state.AutosaveCounter >= profile.AutoSaveNo) {
        // A failed save reports itself inside SaveToFile. The counter restarts either way, so the
        // next attempt comes AutoSaveNo points later.
        engine.SaveToFile(DataFolder() + QLatin1Char('/') + state.AutosaveFileName);
        state.AutosaveCounter = 0;
        feed.Checkpoint();
    }
    presenter.AutoSizeIfDue();
    if (countsForRun)
        run.CountPoint();
    return mailStatus;
}

void MeasurementEngine::Rooms::AddProgramMessage(const QString& text) {
    if (results.AddProgramMessage(text, session.Profile().ShowPingStatistics, Now()))
        view.AutoSizeColumns();
}

// The view is told in every case. The table gets a row too, except in an unattended run, where
// only a run message earns one, since those rows end up in the results file.
void MeasurementEngine::Rooms::ReportTelemetryProblem(const QString& text, bool runMessage) {
    view.ReportProblem(text);
    if (!unattended || runMessage)
        AddProgramMessage(text);
}

MeasurementEngine::MeasurementEngine(IMainView& view, IMailSender* mail, ITickSource& ticks,
                                     QObject* parent)
    : QObject(parent), r_(std::make_unique<Rooms>(*this, view, mail, ticks)) {
    // Signals are chained to signals, so users of the engine connect to it alone and need not know
    // RunControl or Notifier.
    connect(&r_->run, &RunControl::runStateChanged, this, &MeasurementEngine::runStateChanged);
    connect(&r_->run, &RunControl::stopped, this, &MeasurementEngine::stopped);
    connect(&r_->notifier, &Notifier::mailFailed, this, &MeasurementEngine::mailFailed);
}

// Defined here because the header only declares Rooms, and unique_ptr needs the complete type to
// delete it.
MeasurementEngine::~MeasurementEngine() = default;

void MeasurementEngine::Clear() {
    // The run ends first, so that no armed timer measures into a result set that is being emptied.
    r_->run.HaltIfArmed();
    r_->presenter.ClearGraph();
    r_->results.ClearAll();
    // Has to fall together with the table. If 50 stayed here after a clear, 30 new rows would not
    // count as unsaved, because 30 is not above 50.
    r_->savedRows = 0;
    r_->presenter.ClearFigures();
    r_->feed.ClearStatistics();
    r_->run.NoteEnded();
    r_->view.SetToolEnabled(ToolKey::keySave, false);
    r_->cycle.NewResultSet();
    r_->state.AutosaveCounter = 0;
    r_->view.GraphChanged();
}

// Rebuilding the columns starts with Clear, so it ends a run and drops the rows; whatever is to be
// kept must be saved before.
void MeasurementEngine::ShowResultColumns() {
    Clear();
    r_->results.setTimerResolution(r_->state.TimerResolution);
    r_->results.ShowColumns(r_->session.Profile().VisibleResultColumns);
    r_->view.AutoSizeColumns();
}

void MeasurementEngine::NewResults() {
    Clear();
    ShowResultColumns();
}

// Returns true when the file was written and also when the user cancelled the name dialog. A
// cancel leaves savedRows and lastSaveError as they were, so true alone does not prove that the
// rows are on disk.
bool MeasurementEngine::SaveToFile(const QString& sFilename, WholeFile::Mode mode) {
    const AppSettings& settings = r_->session.Settings();
    const ProfileSettings& profile = r_->session.Profile();
    QString fileName = sFilename;
    const QDateTime now = r_->Now();
    if (fileName.isEmpty()) {
        fileName = r_->view.AskSaveFileName(
            DataFolder(), ProposedResultsFileName(settings.ActiveProfile.trimmed(), now));
    }
    if (fileName.isEmpty())
        return true;  // cancelled: nothing to write, no message

    ResultsHeader header;
    // Imported settings may hold anything: no line of theirs may start one of its own.
    header.activeProfile = PrintableText(settings.ActiveProfile.trimmed());
    header.queueManager = PrintableText(profile.QueueManager.trimmed());
    header.senderQueue = PrintableText(profile.SenderQueue.trimmed());
    header.recieverQueue = PrintableText(profile.RecieverQueue.trimmed());
    header.measureWaitInterval = profile.MeasureWaitInterval;
    header.minText = r_->presenter.MinText();
    header.maxText = r_->presenter.MaxText();
    header.averageText = r_->presenter.AverageText();
    if (r_->cycle.BuiltInQueueManager())
        header.mqLibrary = r_->cycle.LibraryStatus();

    QString error;
    QString written;
    if (WriteResultsFile(fileName, header, r_->results, now, &error, mode, &written)) {
        r_->lastSaveError.clear();
        // Set only after a successful write, so a failed save leaves its rows counted as unsaved.
        r_->savedRows = r_->results.RowCount();
        // The writer reports the name it really used, and later users of ResultsFileName need that
        // one rather than the name asked for.
        if (mode == WholeFile::Mode::NewName)
            r_->state.ResultsFileName = written;
        return true;
    }
    // Falls back to the file name, so the caller has something to show even when the writer gave
    // no reason.
    r_->lastSaveError = error.isEmpty() ? fileName : error;
    const QString text = QStringLiteral("Error while saving results : ") + r_->lastSaveError;
    r_->view.SetStatusText(text);
    // This row is added after the attempt, so it can first appear in the file of a later save.
    r_->AddProgramMessage(text);
    return false;
}

// The rest passes straight through to the room that owns it.
void MeasurementEngine::RunCounted(const std::function<void(int64_t)>& progress,
                                   const std::function<bool()>& goOn) {
    r_->run.RunCounted(progress, goOn);
}
void MeasurementEngine::Start() {
    // The flag is set only if the run really started; FinishPoint acts on it through
    // AutoSizeIfDue.
    if (r_->run.Start())
        r_->presenter.setAutoSizeDue(true);
}
void MeasurementEngine::Pause() {
    r_->run.Pause();
}
void MeasurementEngine::Halt() {
    r_->run.Halt();
}
void MeasurementEngine::DoWait(int32_t iMilliSeconds) {
    r_->run.DoWait(iMilliSeconds);
}
void MeasurementEngine::OnIntervalTimer() {
    r_->run.OnIntervalTimer();
}
void MeasurementEngine::RequestStop() {
    r_->run.RequestStop();
}
bool MeasurementEngine::StopRequested() const {
    return r_->run.StopRequested();
}
bool MeasurementEngine::Running() const {
    return r_->run.Running();
}
int64_t MeasurementEngine::PointCount() const {
    return r_->run.PointCount();
}
bool MeasurementEngine::TimerActive() const {
    return r_->run.TimerActive();
}
int MeasurementEngine::TimerInterval() const {
    return r_->run.TimerInterval();
}
void MeasurementEngine::setSleep(std::function<void(int)> sleep) {
    r_->run.setSleep(std::move(sleep));
}

void MeasurementEngine::MQPing() {
    r_->cycle.MQPing();
}
int16_t MeasurementEngine::MeasureTimerResolution() {
    return r_->cycle.MeasureTimerResolution();
}
// Unload neither waits for a point that is out nor disconnects, as both may hang. The release
// happens here, limited by graceMs.
bool MeasurementEngine::ShutDownMQ(int graceMs) {
    return r_->cycle.ShutDownMQ(graceMs);
}
bool MeasurementEngine::PointInProgress() const {
    return r_->cycle.PointInProgress();
}
bool MeasurementEngine::SessionReady() const {
    return r_->cycle.SessionReady();
}
bool MeasurementEngine::ConnectionChecked() const {
    return r_->cycle.ConnectionChecked();
}
int32_t MeasurementEngine::MessageDataLength() const {
    return r_->cycle.MessageDataLength();
}
QString MeasurementEngine::LastDataError() const {
    return r_->cycle.LastDataError();
}
QString MeasurementEngine::LibraryStatus() const {
    return r_->cycle.LibraryStatus();
}
bool MeasurementEngine::BuiltInQueueManager() const {
    return r_->cycle.BuiltInQueueManager();
}

bool MeasurementEngine::SendNotification() {
    return r_->notifier.Send();
}
// A scheduled run drains the mail before its results file is written, so that late failures still
// get their rows in it.
bool MeasurementEngine::DrainMail(int timeoutMs) {
    return r_->notifier.Drain(timeoutMs);
}

void MeasurementEngine::ShowActiveProfileCaption() {
    r_->presenter.ShowActiveProfileCaption();
}
void MeasurementEngine::SetGraphColors() {
    r_->presenter.SetGraphColors();
}
void MeasurementEngine::DrawYScale() {
    r_->presenter.DrawYScale();
}
clsHistoryMonitor& MeasurementEngine::History() {
    return r_->presenter.History();
}
QString MeasurementEngine::MaxText() const {
    return r_->presenter.MaxText();
}
QString MeasurementEngine::MinText() const {
    return r_->presenter.MinText();
}
QString MeasurementEngine::AverageText() const {
    return r_->presenter.AverageText();
}
void MeasurementEngine::OnScrollChanged(int value) {
    if (!r_->run.Running())  // every new point sets the scroll bar itself
        r_->presenter.Scroll(value);
}

ResponseFigures MeasurementEngine::Figures() const {
    return r_->feed.Statistics().Figures();
}
void MeasurementEngine::setTelemetryOverrides(const TelemetryOverrides& overrides) {
    r_->feed.setOverrides(overrides);
}
void MeasurementEngine::ConfigureTelemetry() {
    r_->feed.Configure();
}
ProbeTelemetry* MeasurementEngine::Telemetry() {
    return r_->feed.Telemetry();
}
void MeasurementEngine::AddPointSink(IPointSink* sink) {
    r_->feed.AddSink(sink);
}
void MeasurementEngine::RemovePointSink(IPointSink* sink) {
    r_->feed.RemoveSink(sink);
}

// This is the live profile, not a copy. FinishPoint reads it anew for each point, so a changed
// AutoSaveNo or ShowPingStatistics takes effect with the next one.
ProfileSettings& MeasurementEngine::ActiveProfile() {
    return r_->session.Profile();
}
AppSettings& MeasurementEngine::Settings() {
    return r_->session.Settings();
}
QStringList MeasurementEngine::LoadFaults() const {
    return r_->session.LoadFaults();
}
ResultTableModel& MeasurementEngine::Results() {
    return r_->results;
}
ProcessState& MeasurementEngine::State() {
    return r_->state;
}
QString MeasurementEngine::LastSaveError() const {
    return r_->lastSaveError;
}
// Program messages are rows as well, so one added after a save makes this true again.
bool MeasurementEngine::HasUnsavedResults() const {
    return r_->results.RowCount() > r_->savedRows;
}

// The function must be callable, since it is invoked without a test. The flag makes the cycle and
// NowUtcMicros derive their time from it; without the flag they read the system time directly.
void MeasurementEngine::setClock(std::function<QDateTime()> clock) {
    r_->clock.local = std::move(clock);
    r_->clock.custom = true;
}
// The cycle keeps its own flag, so both are set here together. PrepareUnattended does this before
// it loads anything, so that faults met on the way are already treated as unattended.
void MeasurementEngine::setUnattended(bool unattended) {
    r_->unattended = unattended;
    r_->cycle.setUnattended(unattended);
}
