#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include "engine/ProcessState.h"
#include "metrics/ResponseStatistics.h"
#include "metrics/TelemetryConfig.h"
#include "settings/AppSettings.h"
#include "settings/ProfileSettings.h"
#include "settings/WholeFile.h"

class IMailSender;
class IMainView;
class IPointSink;
class ITickSource;
class ProbeTelemetry;
class ResultTableModel;
class clsHistoryMonitor;

// The logic of the main window, which the window, unattended runs and tests
// all drive; it reaches the user interface only through IMainView. It owns
// the rooms below and routes between them (docs/engine.md maps them). Points
// run their put/get on the MQ thread that owns the MQ session; all else runs
// on the engine's thread, whose events flow while a point is out.
class MeasurementEngine : public QObject {
    Q_OBJECT
  public:
    MeasurementEngine(IMainView& view, IMailSender* mail, ITickSource& ticks,
                      QObject* parent = nullptr);
    ~MeasurementEngine() override;

    // The shared start sequence, then the window's or the command line's
    // start (false: the usage was shown, nothing is measured).
    void BeginStartSequence();
    void InteractiveStart();
    bool PrepareUnattended(const QStringList& args);
    // NoOfPUT_GET points, each followed by the wait; none after `goOn` says false.
    void RunCounted(const std::function<void(int64_t point)>& progress = {},
                    const std::function<bool()>& goOn = {});
    void Start();
    void Pause();
    void Halt();
    void Clear();
    void DoWait(int32_t iMilliSeconds);
    void OnIntervalTimer();
    void MQPing();
    int16_t MeasureTimerResolution();
    bool SendNotification();
    void ShowResultColumns();
    void NewResults();  // keyNew: Clear, then ShowResultColumns
    // Empty name: asks the view (a cancel is no fault). False: see LastSaveError().
    bool SaveToFile(const QString& sFilename = QString(),
                    WholeFile::Mode mode = WholeFile::Mode::Replace);
    QString LastSaveError() const;
    QString LastDataError() const;
    void AfterOptionsDialog();
    void OnScrollChanged(int value);  // ignored while running
    // The end; false when a scheduled run's results could not be written.
    bool Unload();
    bool DrainMail(int timeoutMs = kMailDrainMs);
    bool ShutDownMQ(int graceMs);  // false: the MQ thread is still inside a call
    QStringList LoadFaults() const;
    static constexpr int kMailDrainMs = 10000;  // for the mails handed over, at the end
    void ShowActiveProfileCaption();
    void SetGraphColors();
    void DrawYScale();
    ResponseFigures Figures() const;  // microseconds since the last Clear
    void setTelemetryOverrides(const TelemetryOverrides& overrides);
    void ConfigureTelemetry();
    ProbeTelemetry* Telemetry();
    void AddPointSink(IPointSink* sink);
    void RemovePointSink(IPointSink* sink);
    // Halts and emits stopped() once no point is out; a wait ends at once.
    void RequestStop();
    bool StopRequested() const;
    bool HasUnsavedResults() const;  // rows since the last whole save or Clear
    bool Running() const;
    bool PointInProgress() const;
    int64_t PointCount() const;
    bool SessionReady() const;
    bool ConnectionChecked() const;
    int32_t MessageDataLength() const;
    bool TimerActive() const;
    int TimerInterval() const;
    ResultTableModel& Results();
    clsHistoryMonitor& History();
    ProfileSettings& ActiveProfile();
    AppSettings& Settings();
    ProcessState& State();
    QString LibraryStatus() const;
    bool BuiltInQueueManager() const;
    QString MaxText() const;
    QString MinText() const;
    QString AverageText() const;
    // Test seams: the local time (read on the MQ thread too), DoWait's sleep.
    void setClock(std::function<QDateTime()> clock);
    void setSleep(std::function<void(int iMilliSeconds)> sleep);
    void setUnattended(bool unattended);  // no program row for a data fault

  Q_SIGNALS:
    void pointFinished();
    void runStateChanged(bool running);
    void stopped();                        // RequestStop has taken effect
    void mailFailed(const QString& text);  // a notification was finally not delivered

  private:
    struct Rooms;  // the rooms and what the facade keeps between them
    std::unique_ptr<Rooms> r_;
};
