#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

#include "engine/MQWorker.h"
#include "metrics/PointEvents.h"

class IMainView;
class ITickSource;
class PointTexts;
class RunControl;
class SettingsSession;
class TelemetryFeed;
class ViewPresenter;
struct ProcessState;

// One measurement point: the session and its connection check, the message
// data, the request handed to the MQ thread and what its outcome says. A
// failed point leaves its rows and status here; a measured one goes to
// `Hooks::measured`. Points never overlap: a call made while one is out is
// ignored.
class PointCycle {
  public:
    struct Hooks {
        // A measured point; `countsForRun` unless its run was started anew
        // while it was out. The point is still out while this runs. Returns
        // what the status bar says after it (empty: "Ready.").
        std::function<QString(const PointOutcome& outcome, bool countsForRun)> measured;
        // Adds a program row to the results.
        std::function<void(const QString& text)> rows;
        // After every point, measured or not.
        std::function<void()> finished;
    };
    PointCycle(IMainView& view, SettingsSession& session, ProcessState& state, ITickSource& ticks,
               MQWorker::Clock clock, RunControl& run, ViewPresenter& presenter,
               TelemetryFeed& feed, Hooks hooks);
    ~PointCycle();

    // Returns when the point has ended; meanwhile the event loop runs.
    void MQPing();
    // The step of the tick: the smallest of a few readings.
    int16_t MeasureTimerResolution();
    // "Building ..." and the data; false (and a row unless unattended) when
    // it could not be built.
    bool RebuildData();
    // The table's message-data text; made again only when what it comes from changed.
    const QString& MessageDataText();
    // The start sequence: no session, nothing checked, no data length.
    void Reset();
    // The next point checks the connection again, and a point out now
    // belongs to the results before (a Clear).
    void NewResultSet();
    // The next point connects anew.
    void DropSession() { sessionReady_ = false; }
    // Panel 2 names the next session's library once it connects.
    void ForgetLibrary();
    void StopWaiting() { worker_->StopWaiting(); }
    bool ShutDownMQ(int graceMs) { return !worker_ || worker_->ShutDown(graceMs); }
    // Unattended runs ignore message-data build failures (no program row).
    void setUnattended(bool unattended) { unattended_ = unattended; }

    bool PointInProgress() const { return pointInProgress_; }
    bool SessionReady() const { return sessionReady_; }
    bool ConnectionChecked() const { return connectionChecked_; }
    int32_t MessageDataLength() const { return messageDataLength_; }
    // The text of the last failed data build; empty once a build succeeds.
    const QString& LastDataError() const { return lastDataError_; }
    // Which MQI library served the last connect; empty before the first.
    const QString& LibraryStatus() const { return libraryStatus_; }
    bool BuiltInQueueManager() const { return builtInQueueManager_; }
    ServingLibrary Serving() const;

  private:
    bool BuildData();
    void ReportFailure(const QString& statusText, const QString& programMessage,
                       const QString& fault = QString());
    void Failed(const char* stage, int32_t reason, const QString& queue, const QString& error);
    void NoteLibrary(const PointOutcome& outcome);
    void ShowLibrary(const QString& text);
    void EndPoint();

    IMainView& view_;
    SettingsSession& session_;
    ProcessState& state_;
    ITickSource& ticks_;
    RunControl& run_;
    ViewPresenter& presenter_;
    TelemetryFeed& feed_;
    Hooks hooks_;
    std::unique_ptr<MQWorker> worker_;
    std::unique_ptr<PointTexts> pointTexts_;
    bool pointInProgress_ = false;
    bool unattended_ = false;
    // Changed by every build of the message data and every Clear: a point
    // compares them to learn what changed while it was out.
    uint64_t dataSerial_ = 0;
    uint64_t resultSetSerial_ = 0;
    bool dataBuildFailed_ = false;
    QString lastDataError_;
    bool sessionReady_ = false;
    bool connectionChecked_ = false;
    // Due for the next request that reaches the MQ thread.
    bool newSessionDue_ = false;
    bool settingsDue_ = false;
    int32_t messageDataLength_ = -1;
    struct {
        bool made = false;
        QString descr;  // full width
        int32_t size = 0;
        int32_t length = -1;
        QString text;
    } dataText_;
    QString libraryStatus_;
    bool builtInQueueManager_ = false;
};
