#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QDateTime>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

class ITickSource;
class clsMQ;

// What the facade is told before every put (the profile's queue settings).
struct SessionSettings {
    int16_t Connectiontype = 0;
    QString QueueManager;
    QString ConnectionName;  // full width; for Connectiontype 2 and 3 (broker URL)
    QString ChannelName;     // full width; only for Connectiontype 2
    QString Queue;
    QString ReplyQueue;
    int32_t WaitInterval = 0;
    int32_t ExpiryInterval = 0;
    bool KeepConnection = true;
    int16_t Persistent = 0;
};

// One job for the MQ thread: an optional new facade, the settings, then the
// connection check or the timed put/get (with the ping after the end tick).
struct PointRequest {
    bool newSession = false;
    SessionSettings session;
    bool check = false;  // connection check instead of the timed pair
    std::string data;    // message data (moved in and back out)
    QString putStatus, getStatus;
    bool releaseAfterSuccess = false;  // KeepConnection False
    bool ping = false;
    QString pingHost;
    int32_t pingSize = 32;
    int16_t pingTtl = 128;
    int16_t pingTimeout = 1;
};

struct PointOutcome {
    // Abandoned: the wait for the job was stopped while it was still inside an MQ call.
    enum Stage { Ok, CheckFailed, PutFailed, GetFailed, Abandoned };
    Stage stage = Ok;
    int32_t reason = 0;
    QString queueName;  // the facade's Queue or ReplyQueue, for failure texts
    QString fault;      // a fault outside the MQI (library path, loader error)
    QString libraryStatus;
    bool builtInQueueManager = false;  // the built-in queue manager served
    QDateTime start;
    uint32_t startTick = 0;
    uint32_t endTick = 0;
    std::string data;
    QString pingReply;
    QStringList notices;  // the session's program-message texts (clsMQ::TakeNotices)
};

// The dedicated MQ thread. It owns the clsMQ facade for its whole life, so
// every MQI call of a session comes from this one thread. Run() hands a job
// over and keeps the caller's event loop running until the job has ended.
//
// At the end of the program nothing waits for an MQ call that does not
// return (a get inside IBM's library cannot be interrupted): StopWaiting()
// lets Run() return, and ShutDown() gives up on a thread that stays blocked.
// Such a thread touches nothing outside this object once its call returns.
class MQWorker {
  public:
    // How long Run() still waits for the job once StopWaiting() was called.
    static constexpr int kStopGraceMs = 300;
    // How long the end of the program waits for the session to be released.
    static constexpr int kShutDownGraceMs = 500;

    using Clock = std::function<QDateTime()>;
    using StatusSink = std::function<void(const QString&)>;

    // Status texts of a job reach `status` on the thread that called Run(),
    // in order: within 10 ms while the job runs, and all before Run() returns.
    MQWorker(ITickSource& ticks, Clock clock, StatusSink status);
    ~MQWorker();
    MQWorker(const MQWorker&) = delete;
    MQWorker& operator=(const MQWorker&) = delete;

    PointOutcome Run(PointRequest request);
    // The program ends: a Run() under way returns within kStopGraceMs (stage
    // Abandoned when its job has not ended by then); later ones return at once.
    void StopWaiting();
    // Releases the facade and ends the thread. False when the thread is still
    // inside an MQ call after graceMs; it then ends by itself once the call
    // returns, and this object must be kept alive until then (KeepAlive).
    bool ShutDown(int graceMs);
    // Keeps a worker whose thread did not end alive for the rest of the process.
    static void KeepAlive(std::unique_ptr<MQWorker> worker);

  private:
    PointOutcome Execute(PointRequest& request);
    void Post(const QString& text);
    void Deliver();
    // False when the wait was stopped before the job ended (the job stays out).
    bool RunBlocking(std::function<void()> job);

    ITickSource& ticks_;
    Clock clock_;
    StatusSink status_;
    QThread thread_;
    QObject* threadContext_ = nullptr;
    // Lives on the calling thread: the MQ thread wakes the waiting caller through it.
    QObject callerContext_;
    // Caller's thread only: the loop of the Run() under way and its job's token.
    QEventLoop* waitingLoop_ = nullptr;
    const void* waitingFor_ = nullptr;
    bool stopping_ = false;
    bool shutDownPosted_ = false;
    // Set when a job was left inside its MQ call; read on the MQ thread.
    std::atomic<bool> abandoned_{false};
    // Touched only on the MQ thread.
    std::unique_ptr<clsMQ> mq_;
    QString announcedLibrary_;
    std::mutex pendingMutex_;
    std::vector<QString> pending_;
};
