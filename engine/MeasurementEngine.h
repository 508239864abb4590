#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "engine/PointSinks.h"
#include "engine/ProcessState.h"
#include "metrics/PointEvents.h"
#include "metrics/ResponseStatistics.h"
#include "metrics/TelemetryConfig.h"
#include "settings/AppSettings.h"
#include "settings/ProfileSettings.h"
#include "settings/WholeFile.h"

class IMainView;
class QEventLoop;
class ProbeTelemetry;
class IMailSender;
class ITickSource;
class MQWorker;
class PointTexts;
class ResultTableModel;
class clsHistoryMonitor;
struct PointOutcome;

// The logic of the main window: measurement points, runs, the result table,
// the graph and the results file. It reaches the user interface only through
// IMainView, so the same engine serves the window, unattended runs and tests.
//
// Threads: the put/get pair of every point runs on one dedicated MQ thread
// that owns the MQ session for its whole life (IBM's handles belong to the
// thread that made them). Everything else runs on the thread that made the
// engine (the UI thread). While a point is out on the MQ thread the UI
// thread keeps processing events; points never overlap.
class MeasurementEngine : public QObject {
    Q_OBJECT
  public:
    MeasurementEngine(IMainView& view, IMailSender* mail, ITickSource& ticks,
                      QObject* parent = nullptr);
    ~MeasurementEngine() override;

    // Start sequence shared by both starts: the version check of the stored
    // settings, the initial state, the timer resolution and the warm-up ping.
    void BeginStartSequence();
    // The interactive start (runs BeginStartSequence first): settings,
    // caption, active profile, columns, mail connect, graph, colours and the
    // Y scale. The window itself restores placement and minimum size.
    void InteractiveStart();
    // Unattended start after BeginStartSequence: applies the command line.
    // False when the usage text was shown (nothing is measured then).
    bool PrepareUnattended(const QStringList& args);
    // The counted loop of an unattended run: NoOfPUT_GET points, each
    // followed by the wait. `progress` (may be empty) is called after every
    // point with the point number. No further point starts once `goOn`
    // (when given) says false.
    void RunCounted(const std::function<void(int64_t point)>& progress = {},
                    const std::function<bool()>& goOn = {});

    // Run controller.
    void Start();
    void Pause();
    void Halt();
    void Clear();
    void DoWait(int32_t iMilliSeconds);
    // One tick of the interval timer; never re-entered.
    void OnIntervalTimer();

    // One measurement point. Returns when the point has ended; meanwhile the
    // event loop runs. Calls made while a point is out are ignored.
    void MQPing();
    int16_t MeasureTimerResolution();
    bool SendNotification();

    void ShowResultColumns();
    // keyNew: Clear, then ShowResultColumns.
    void NewResults();
    // Empty name: asks the view. False when nothing was written because of a
    // fault (LastSaveError() says which file and why); a cancelled dialog is
    // not a fault and returns true. In NewName mode an existing file is kept
    // and a free name taken, which ResultsFileName then holds.
    bool SaveToFile(const QString& sFilename = QString(),
                    WholeFile::Mode mode = WholeFile::Mode::Replace);
    QString LastSaveError() const { return lastSaveError_; }
    // The text of the last failed message data build; empty once a build
    // succeeds. An unattended run adds no row for it, so it reports it itself.
    QString LastDataError() const { return lastDataError_; }

    // Reload after the options dialog has closed. A change of the active
    // profile (ForceNew) makes a new MQ session due.
    void AfterOptionsDialog();
    // Scroll bar of the graph moved (ignored while running).
    void OnScrollChanged(int value);
    // End of the program: a point that is out is discarded (nothing waits for
    // its MQ call), a scheduled run's mails are drained and its results are
    // written, the application settings are saved. Returns false when a
    // scheduled run's results file could not be written.
    bool Unload();
    // Waits (at most timeoutMs, events flowing) for the mails handed over; those
    // still waiting then are given up, each with a program message. True when
    // all went out.
    bool DrainMail(int timeoutMs = kMailDrainMs);
    // Releases the MQ session and ends the MQ thread. False when the thread is
    // still blocked inside an MQ call after graceMs: the process may then end
    // without it, once everything is stored.
    bool ShutDownMQ(int graceMs);
    // What could not be read at start (settings, profile); empty when all was.
    QStringList LoadFaults() const { return loadFaults_; }

    // Mails handed over get this long at the end of a run.
    static constexpr int kMailDrainMs = 10000;

    void ShowActiveProfileCaption();
    void SetGraphColors();
    void DrawYScale();

    // Figures beside the millisecond ones: microsecond statistics since the
    // last Clear, and the sinks that receive every point (JSON Lines,
    // Prometheus). The command line's choices win over the settings.
    ResponseFigures Figures() const { return statistics_.Figures(); }
    void setTelemetryOverrides(const TelemetryOverrides& overrides) { overrides_ = overrides; }
    // Starts JSON Lines, /metrics and the push as the settings and the
    // overrides ask (the starts call it); problems are reported, never fatal.
    void ConfigureTelemetry();
    ProbeTelemetry* Telemetry() { return telemetry_.get(); }
    void AddPointSink(IPointSink* sink);
    void RemovePointSink(IPointSink* sink);

    // Ends the run as soon as no point is out (after SIGTERM and the like):
    // halts and emits stopped(). A wait in progress ends early.
    void RequestStop();
    bool StopRequested() const { return stopRequested_; }

    // The table holds rows that no file holds: added since the last whole
    // save (an autosave too) or since the results were cleared.
    bool HasUnsavedResults() const;

    bool Running() const { return running_; }
    bool PointInProgress() const { return pointInProgress_; }
    int64_t PointCount() const { return pointCount_; }
    bool SessionReady() const { return sessionReady_; }
    bool ConnectionChecked() const { return connectionChecked_; }
    int32_t MessageDataLength() const { return messageDataLength_; }
    bool TimerActive() const { return timer_.isActive(); }
    int TimerInterval() const { return timer_.interval(); }
    ResultTableModel& Results() { return *results_; }
    clsHistoryMonitor& History() { return *history_; }
    ProfileSettings& ActiveProfile() { return profile_; }
    AppSettings& Settings() { return settings_; }
    ProcessState& State() { return state_; }
    // Which MQI library served the last connect; empty before the first.
    QString LibraryStatus() const { return libraryStatus_; }
    // True when the built-in queue manager served the last connect.
    bool BuiltInQueueManager() const { return builtInQueueManager_; }
    QString MaxText() const { return maxText_; }
    QString MinText() const { return minText_; }
    QString AverageText() const { return averageText_; }

    // Test seams. The clock gives the local time of points and files; the
    // sleep function waits the whole of one DoWait keeping events flowing
    // (the default one ends early when the run is stopped or the program
    // ends). The clock is also called on the MQ thread.
    void setClock(std::function<QDateTime()> clock);
    void setSleep(std::function<void(int iMilliSeconds)> sleep);
    // Unattended runs ignore message-data build failures (no program row).
    void setUnattended(bool unattended) { unattended_ = unattended; }

  Q_SIGNALS:
    void pointFinished();
    void runStateChanged(bool running);
    // RequestStop has taken effect.
    void stopped();
    // A notification mail was finally not delivered (the text of its row).
    void mailFailed(const QString& text);

  private:
    void SetRunning(bool running);
    void SetRunToolbar();
    void SetIdleToolbar();
    bool QueuesGiven() const;
    bool BuildData();
    void ReportFailure(const QString& statusText, const QString& programMessage,
                       const QString& fault = QString());
    void FinishPoint(const PointOutcome& outcome, bool countsForRun);
    // The table's last row selected, the graph, its scale and the
    // statistics labels as they are now (see IMainView::ShowPointWhenDue).
    void ShowLatestPoint();
    void AddProgramMessage(const QString& text);
    void NoteLibrary(const PointOutcome& outcome);
    // Panel 2: the library of the current session; empty until it connects.
    void ShowLibrary(const QString& text);
    // Sends the notification when due; returns the text of a mail not taken.
    QString Notify(uint32_t responseTime);
    // Tells the point sinks what became of a notification mail.
    void ReportNotification(const QString& result, const QString& error, uint32_t responseTime);
    void OnMailError(int16_t code, const QString& text);
    void OnMailGivenUp(const QString& recipients, const QString& reason);
    void ReportLoadFault(const QString& text);
    std::optional<ProfileSettings> LoadProfileReporting(const QString& name);
    // Returns the hive's result.
    int32_t SaveSettingsAtExit();
    void NewHistory();
    void ConnectMail();
    void LoadAppSettings();
    void ResetAutosave();
    void NameAutosave();
    void CheckStop();
    // Ends the wait between points now (a stop, the end of the program).
    void EndWait();
    // The wait that DoWait waits: whole steps of 100 ms, halves to the even
    // neighbour (50 -> 0, 150 -> 200, 250 -> 200).
    static int32_t WholeSteps(int32_t iMilliSeconds);
    // The table's message-data text; made again only when what it comes from changed.
    const QString& MessageDataText();
    QDateTime Now() const;
    int64_t NowUtcMicros() const;
    const ProbeLabels& Labels();
    ServingLibrary Serving() const;
    void NoteRunChange(bool started);
    void PointFailed(const char* stage, int32_t reason, const QString& queue,
                     const QString& error);
    void ReportTelemetryProblem(const QString& text, bool runMessage);
    void PublishPercentiles();
    void FinishTelemetry();
    IMainView& view_;
    IMailSender* mail_;
    ITickSource& ticks_;
    std::function<QDateTime()> clock_;
    bool customClock_ = false;
    std::function<void(int)> sleep_;
    QEventLoop* waitLoop_ = nullptr;  // the default sleep's, while it waits

    AppSettings settings_;
    ProfileSettings profile_;
    ProcessState state_;
    std::unique_ptr<ResultTableModel> results_;
    std::unique_ptr<clsHistoryMonitor> history_;
    std::unique_ptr<MQWorker> worker_;
    std::unique_ptr<PointTexts> pointTexts_;
    std::function<void()> showLatestPoint_;
    QTimer timer_;

    bool running_ = false;
    int64_t pointCount_ = 0;
    // Changed by every Start or resume, every build of the message data and
    // every Clear: a point compares them to learn what changed while it was
    // out.
    uint64_t runSerial_ = 0;
    uint64_t dataSerial_ = 0;
    uint64_t resultSetSerial_ = 0;
    bool dataBuildFailed_ = false;
    QString lastDataError_;
    bool sessionReady_ = false;
    bool connectionChecked_ = false;
    // Due for the next request that reaches the MQ thread.
    bool newSessionDue_ = false;
    bool settingsDue_ = false;
    bool autoSizePending_ = false;
    int32_t messageDataLength_ = -1;
    struct {
        bool made = false;
        QString descr;  // full width
        int32_t size = 0;
        int32_t length = -1;
        QString text;
    } dataText_;
    bool pointInProgress_ = false;
    bool inTimerHandler_ = false;
    // The interval timer is stopped while its point is out and starts again after it.
    bool timerResting_ = false;
    int runInterval_ = 1;  // the timer's period before the wait after each point
    bool stopRequested_ = false;
    bool stopEmitted_ = false;
    bool unattended_ = false;
    bool closing_ = false;

    // Mail reports that come while SendMail runs wait for the row of that call.
    bool inSendMail_ = false;
    int16_t sendErrorCode_ = 0;
    QString sendErrorText_;
    QStringList heldMailRows_;

    // The application settings as last loaded or stored. The exit writes only
    // the fields the run itself changed since (the active profile, the window
    // geometry): other processes (an import, the options dialog of a window)
    // may have stored others meanwhile, and a failed load keeps the stored ones.
    AppSettings loadedSettings_;
    QStringList loadFaults_;

    QString maxText_, minText_, averageText_;
    int32_t shownMax_ = 0, shownMin_ = 0;
    ResponseStatistics statistics_;
    // The percentile labels follow the points at most twice a second.
    QTimer percentileTimer_;
    bool percentilesDue_ = false;
    QElapsedTimer sincePercentiles_;  // since the last refresh; invalid after Clear
    TelemetryOverrides overrides_;
    std::unique_ptr<ProbeTelemetry> telemetry_;
    PointSinks sinks_;
    // RunCounted at wait 0: a point's sinks may wait for the next point.
    bool backToBack_ = false;
    struct LabelCache {
        bool made = false;
        QString profile, qmgr, sender, receiver;  // the fields at full width
        ProbeLabels labels;
    } labels_;
    bool resuming_ = false;
    int64_t runPoints_ = 0;
    int64_t runFailures_ = 0;
    QString libraryStatus_;
    bool builtInQueueManager_ = false;
    QString lastSaveError_;
    // Rows of the table that the last whole save wrote.
    qsizetype savedRows_ = 0;
};
