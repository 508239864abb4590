#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "engine/PingLoader.h"
#include "engine/WakeWord.h"
#include "engine/WallClock.h"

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
// What the MQ thread reads at every point comes first: with the job counter
// it fills one cache line, so that a hand-over moves that line alone.
struct PointRequest {
    bool newSession = false;
    // The settings differ from those of the last job. Only then are
    // `session`, `pingHost` and the status texts taken (a new facade always
    // takes them); otherwise those of the last job that had them hold.
    bool settingsChanged = true;
    bool check = false;  // connection check instead of the timed pair
    bool releaseAfterSuccess = false;  // KeepConnection False
    bool ping = false;
    std::string data;  // message data (moved in and back out)
    // Read by the MQ thread only when the flags above ask for them.
    SessionSettings session;
    QString pingHost;
    int32_t pingSize = 32;
    int16_t pingTtl = 128;
    int16_t pingTimeout = 1;
    // Shown by the caller while the job is out.
    QString putStatus, getStatus;
};

// What a job ends with. A successful point writes only the fields before
// `reason` (two cache lines with the completion counter); the others are
// written only when there is something to say.
struct PointOutcome {
    // Abandoned: the wait for the job was stopped while it was still inside an MQ call.
    enum Stage { Ok, CheckFailed, PutFailed, GetFailed, Abandoned };
    Stage stage = Ok;
    // Status texts of the timed section that were due: 1 the put's, 2 both.
    int statusesDue = 0;
    uint32_t startTick = 0;
    uint32_t endTick = 0;
    // The monotonic clock beside the ticks: just before the put, just after the get.
    int64_t startNs = 0;
    int64_t endNs = 0;
    WallTime start;  // the local date and time of the point
    std::string data;

    int32_t reason = 0;
    bool builtInQueueManager = false;  // the built-in queue manager served
    QString queueName;  // the facade's Queue or ReplyQueue, for failure texts
    QString fault;      // a fault outside the MQI (library path, loader error)
    QString libraryStatus;  // only when it differs from the last job's
    EchoFigures echo;
    QString pingReply;  // the echo as Ping's comma-separated line
    QStringList notices;  // the session's program-message texts (clsMQ::TakeNotices)

    // The round trip in microseconds, rounded.
    int64_t ResponseMicroseconds() const { return (endNs - startNs + 500) / 1000; }
};

// The dedicated MQ thread. It owns the clsMQ facade for its whole life, so
// every MQI call of a session comes from this one thread. Run() hands a job
// over and returns when it has ended; meanwhile the caller's event loop runs.
//
// The hand-over costs about as much as the put and the get on a local queue
// manager: in a run of back-to-back points both threads watch the job
// counters for a few microseconds before they sleep, so the points pass
// without a system call. After a long gap (a wait between points) or a long
// job they do not watch but sleep at once, on a futex, so a probe that waits
// costs next to no CPU; only a job that takes longer than a brief sleep lets
// the caller fall back to its event loop.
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

    using Clock = std::function<WallTime()>;
    using StatusSink = std::function<void(const QString&)>;

    // Status texts of a job reach `status` on the thread that called Run(),
    // in order: within 10 ms while the job runs, and all before Run() returns.
    // The library a new session loaded is told to `library` the same way, as
    // soon as the connect has loaded it.
    MQWorker(ITickSource& ticks, Clock clock, StatusSink status, StatusSink library = {});
    ~MQWorker();
    MQWorker(const MQWorker&) = delete;
    MQWorker& operator=(const MQWorker&) = delete;

    // `whileOut` runs on the caller's thread once the point is out on the MQ
    // thread, before the wait for its end.
    PointOutcome Run(PointRequest request, const std::function<void()>& whileOut = {});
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
    void Execute(PointRequest& request, uint64_t job, PointOutcome& out);
    void NoteLibrary(PointOutcome& out);
    void Post(const QString& text, bool library = false);
    void Deliver();
    // The put's and the get's status texts of the point out, up to `due`.
    void DeliverPointStatus(int due);
    // Queues a job for the MQ thread; returns its number.
    uint64_t Hand(std::function<void()> job);
    // Hands the point in the slot over.
    uint64_t HandPoint();
    bool Done(uint64_t job) const { return completed_.load() >= job; }
    // Until the job has ended, events flowing. False when the wait was
    // stopped and the job had not ended within kStopGraceMs.
    bool Await(uint64_t job);
    void AwaitBlocking(uint64_t job);
    // Sleeps until the job has ended, at most `limit` (negative: no limit);
    // true when it has.
    bool SleepUntilDone(uint64_t job, std::chrono::nanoseconds limit);
    // After a hand-over: rings the worker awake when it sleeps.
    void WakeWorker();
    // True when the job ended within timeoutMs.
    bool AwaitFor(uint64_t job, int timeoutMs);
    // Quits the event loops of waits whose job has ended (caller's thread).
    void WakeWaiters();
    void Loop();

    // Set at construction, read by both threads.
    ITickSource& ticks_;
    Clock clock_;
    StatusSink status_;
    StatusSink library_;
    std::thread thread_;
    // Lives on the caller's thread; the MQ thread posts the wake-ups of
    // waiting event loops to it.
    QObject* callerContext_ = nullptr;

    // Each group below starts a cache line, so that a point moves only the
    // line the caller writes for the MQ thread and the one the MQ thread
    // writes back. Points pass through the slot, other jobs through the
    // queue. The point's request and outcome live here, not on the caller's
    // stack: the job of an abandoned point may end after Run() has returned.

    // Written by the caller at every point; the slot is published by the count.
    alignas(64) std::atomic<uint64_t> handed_{0};
    uint64_t slotJob_ = 0;
    // The monotonic clock when the last job was handed over (a job for the
    // end may be handed over while a point is still out: hence atomic).
    std::atomic<int64_t> handedAtNs_{0};
    PointRequest slotRequest_;
    // Written by the MQ thread at every point.
    alignas(64) std::atomic<uint64_t> completed_{0};
    std::atomic<bool> workerAsleep_{false};
    PointOutcome slotOutcome_;
    // The timed section says how far it got here: (job << 2) | 1 before the
    // put, | 2 before the get. Only the MQ thread writes it, and the caller
    // reads it only while it waits in its event loop, so in back-to-back
    // points the line never leaves the MQ thread's cache.
    alignas(64) std::atomic<uint64_t> timedStage_{0};
    // Read by the MQ thread at every job, written seldom.
    alignas(64) std::atomic<int> loopsWaiting_{0};
    std::atomic<int> callersAsleep_{0};
    // Set when a job was left inside its MQ call.
    std::atomic<bool> abandoned_{false};
    bool quit_ = false;  // set by a job, read on the MQ thread

    // Touched only on the MQ thread.
    alignas(64) std::unique_ptr<clsMQ> mq_;
    int64_t completedAtNs_ = 0;  // the monotonic clock when the last job ended
    QString announcedLibrary_;
    QString reportedLibrary_;
    // The facade's library was noted since its last connect could have
    // changed: a session that stays connected keeps its library.
    bool libraryNoted_ = false;

    // The caller's thread only.
    struct Waiter {
        uint64_t job;
        QObject* loop;
    };
    alignas(64) std::vector<Waiter> waiters_;
    // The point out and how much of its status the caller has shown.
    struct PointStatus {
        uint64_t job = 0;
        const QString* put = nullptr;
        const QString* get = nullptr;
        int shown = 0;
    } pointStatus_;
    // The last hand-over had to wake the worker.
    bool wokeWorker_ = false;
    // The last job that was watched for or slept for ended quickly.
    bool watchCompletion_ = true;
    // The program ends, no wait goes on for long.
    bool stopping_ = false;
    uint64_t shutDownJob_ = 0;
    struct Posted {
        QString text;
        bool library = false;
    };
    std::vector<Posted> delivering_;  // keeps its capacity

    // Rung for a thread that sleeps: the worker for a job, the caller for
    // its end.
    alignas(64) WakeWord handedBell_;
    WakeWord completedBell_;

    // Texts posted by the MQ thread, other jobs: both threads, seldom.
    alignas(64) std::mutex pendingMutex_;
    std::vector<Posted> pending_;
    std::mutex jobsMutex_;
    std::deque<std::function<void()>> jobs_;
};
