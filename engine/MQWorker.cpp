#include "engine/MQWorker.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <thread>

#include <QEventLoop>
#include <QTimer>

#include "engine/ITickSource.h"
#include "mq/clsMQ.h"

namespace {

// How often a waiting caller shows the status texts of the MQ thread.
constexpr int kStatusPollMs = 10;
// How long either thread watches the counters before it sleeps.
constexpr auto kWatch = std::chrono::microseconds(100);
// How long the caller sleeps for a job before its event loop takes over: the
// wake-up of a sleeping worker and a quick job fit in it.
constexpr auto kBriefSleep = std::chrono::milliseconds(2);
// After this, a watching thread yields its processor at every turn, so that
// on a busy machine it does not keep the other one from running.
constexpr auto kWatchWithoutYield = std::chrono::microseconds(20);

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Tells the processor that this is a wait loop.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Watches until ready() or kWatch has passed; true when ready.
template <typename Ready>
bool Watch(Ready&& ready) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (ready())
                return true;
            Relax();
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent > kWatch)
            return ready();
        if (spent > kWatchWithoutYield)
            std::this_thread::yield();
    }
}

}  // namespace

MQWorker::MQWorker(ITickSource& ticks, Clock clock, StatusSink status, StatusSink library)
    : ticks_(ticks),
      clock_(std::move(clock)),
      status_(std::move(status)),
      library_(std::move(library)) {
    callerContext_ = new QObject;
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "MQ");
        Loop();
    });
}

MQWorker::~MQWorker() {
    // A thread still blocked is waited for here: destroying it would be worse.
    // Owners that must not wait keep the worker alive instead (KeepAlive).
    if (!ShutDown(kShutDownGraceMs)) {
        AwaitBlocking(shutDownJob_);
        thread_.join();
    }
    delete callerContext_;
}

void MQWorker::KeepAlive(std::unique_ptr<MQWorker> worker) {
    // Never freed: the process ends with the thread still inside its MQ call.
    static auto* kept = new std::vector<std::unique_ptr<MQWorker>>;
    kept->push_back(std::move(worker));
}

void MQWorker::Loop() {
    // Whether the last gap between jobs was short. Watching pays only in a
    // run of back-to-back points; after a long gap (a wait between points)
    // the next one is long as well, and the thread sleeps at once. The gap
    // runs from the end of one job to the hand-over of the next, so the time
    // this thread takes to wake up does not count.
    bool watch = true;
    while (!quit_) {
        const uint64_t done = completed_.load();
        const auto pending = [&] { return handed_.load() != done; };
        if (!watch || !Watch(pending)) {
            // Said before the last check: a job handed over meanwhile is
            // either seen by it or rings the bell (see WakeWorker).
            workerAsleep_.store(true);
            for (;;) {
                const uint32_t bell = handedBell_.Value();
                if (pending())
                    break;
                handedBell_.Sleep(bell);
            }
            workerAsleep_.store(false);
        }
        watch = handedAtNs_.load(std::memory_order_relaxed) - completedAtNs_ <
                std::chrono::nanoseconds(kWatch).count();
        if (slotJob_ == done + 1) {
            Execute(slotRequest_, slotJob_, slotOutcome_);
            // Appended only when there are any: the list lies on a line
            // that a successful point otherwise leaves alone.
            if (mq_) {
                if (QStringList notices = mq_->TakeNotices(); !notices.isEmpty())
                    slotOutcome_.notices += notices;
            }
        } else {
            std::function<void()> job;
            {
                std::lock_guard lock(jobsMutex_);
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
        completed_.store(done + 1);
        if (callersAsleep_.load() > 0)
            completedBell_.Ring();
        if (loopsWaiting_.load() > 0)
            QMetaObject::invokeMethod(callerContext_, [this] { WakeWaiters(); },
                                      Qt::QueuedConnection);
        completedAtNs_ = NowNs();
    }
}

void MQWorker::WakeWorker() {
    wokeWorker_ = workerAsleep_.load();
    if (wokeWorker_)
        handedBell_.Ring();
}

uint64_t MQWorker::Hand(std::function<void()> job) {
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_back(std::move(job));
    }
    handedAtNs_.store(NowNs(), std::memory_order_relaxed);
    const uint64_t number = handed_.fetch_add(1) + 1;
    WakeWorker();
    return number;
}

uint64_t MQWorker::HandPoint() {
    // The slot is written before the count goes up, which publishes it.
    slotJob_ = handed_.load() + 1;
    handedAtNs_.store(NowNs(), std::memory_order_relaxed);
    const uint64_t number = handed_.fetch_add(1) + 1;
    WakeWorker();
    return number;
}

bool MQWorker::SleepUntilDone(uint64_t job, std::chrono::nanoseconds limit) {
    const bool forever = limit.count() < 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Counted before the last check, as the worker's sleep is (see Loop).
    ++callersAsleep_;
    for (;;) {
        const uint32_t bell = completedBell_.Value();
        if (Done(job))
            break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (!forever && left.count() <= 0)
            break;
        completedBell_.Sleep(bell, forever ? -1 : left.count());
    }
    --callersAsleep_;
    return Done(job);
}

void MQWorker::AwaitBlocking(uint64_t job) {
    if (!Watch([&] { return Done(job); }))
        SleepUntilDone(job, std::chrono::nanoseconds(-1));
}

bool MQWorker::AwaitFor(uint64_t job, int timeoutMs) {
    // Only at the end of a run or of the program: a plain poll will do.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Done(job)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void MQWorker::WakeWaiters() {
    for (const Waiter& w : waiters_) {
        if (Done(w.job))
            static_cast<QEventLoop*>(w.loop)->quit();
    }
}

bool MQWorker::Await(uint64_t job) {
    // Back to back, the job ends within microseconds: watched for, it costs
    // no system call. A worker that had to be woken first, or a job that
    // took long the last time, is slept for instead (briefly: the caller's
    // events must flow while a long job is out).
    if (!wokeWorker_ && watchCompletion_) {
        if (Watch([&] { return Done(job); })) {
            Deliver();
            return true;
        }
        watchCompletion_ = false;
    }
    if (SleepUntilDone(job, kBriefSleep)) {
        Deliver();
        return true;
    }
    // A longer job (a get that waits, a connect over the network): the
    // caller's events keep flowing, and the status texts show within a
    // blink.
    watchCompletion_ = false;
    QEventLoop loop;
    QTimer statusPoll;
    statusPoll.setInterval(kStatusPollMs);
    QObject::connect(&statusPoll, &QTimer::timeout, &loop, [this] {
        Deliver();
        const uint64_t stage = timedStage_.load(std::memory_order_acquire);
        if (pointStatus_.job != 0 && stage >> 2 == pointStatus_.job)
            DeliverPointStatus(static_cast<int>(stage & 3));
    });
    waiters_.push_back({job, &loop});
    ++loopsWaiting_;
    if (!Done(job) && !stopping_) {
        statusPoll.start();
        loop.exec();
        statusPoll.stop();
    }
    --loopsWaiting_;
    std::erase_if(waiters_, [&](const Waiter& w) { return w.loop == &loop; });
    // The loop ended before the job: the wait was stopped, or the application
    // quits. The job gets a short grace; a job still inside its MQ call then
    // is left out.
    if (!Done(job) && !AwaitFor(job, kStopGraceMs)) {
        stopping_ = true;
        abandoned_ = true;
        Deliver();
        return false;
    }
    // Status texts posted by the job come before anything the caller does next.
    Deliver();
    return true;
}

void MQWorker::Post(const QString& text, bool library) {
    // Only queued here: waking the caller would cost several microseconds.
    // The caller picks the texts up (see Await).
    std::lock_guard lock(pendingMutex_);
    pending_.push_back({text, library});
}

void MQWorker::Deliver() {
    {
        std::lock_guard lock(pendingMutex_);
        if (pending_.empty())
            return;
        delivering_.swap(pending_);
    }
    for (const Posted& posted : delivering_) {
        if (!posted.library)
            status_(posted.text);
        else if (library_)
            library_(posted.text);
    }
    delivering_.clear();
}

void MQWorker::DeliverPointStatus(int due) {
    for (; pointStatus_.shown < due; ++pointStatus_.shown)
        status_(pointStatus_.shown == 0 ? *pointStatus_.put : *pointStatus_.get);
}

PointOutcome MQWorker::Run(PointRequest request, const std::function<void()>& whileOut) {
    if (stopping_) {
        PointOutcome abandoned;
        abandoned.stage = PointOutcome::Abandoned;
        return abandoned;
    }
    PointRequest& slot = slotRequest_;
    slot.newSession = request.newSession;
    slot.settingsChanged = request.settingsChanged;
    slot.check = request.check;
    slot.releaseAfterSuccess = request.releaseAfterSuccess;
    slot.ping = request.ping;
    slot.data = std::move(request.data);
    slot.pingSize = request.pingSize;
    slot.pingTtl = request.pingTtl;
    slot.pingTimeout = request.pingTimeout;
    if (request.newSession || request.settingsChanged) {
        slot.session = std::move(request.session);
        slot.pingHost = std::move(request.pingHost);
        slot.putStatus = std::move(request.putStatus);
        slot.getStatus = std::move(request.getStatus);
    }
    slotOutcome_ = PointOutcome();
    // The job's number is known before it is handed over: one more than the
    // last, since only this thread hands jobs over.
    pointStatus_ = {handed_.load() + 1, &slotRequest_.putStatus, &slotRequest_.getStatus, 0};
    const uint64_t job = HandPoint();
    if (whileOut)
        whileOut();
    if (!Await(job)) {
        pointStatus_ = {};
        PointOutcome abandoned;
        abandoned.stage = PointOutcome::Abandoned;
        return abandoned;
    }
    DeliverPointStatus(slotOutcome_.statusesDue);
    pointStatus_ = {};
    // A timed section that was short (this thread's wake-up not counted):
    // the next one is watched for.
    if (slotOutcome_.endNs != 0)
        watchCompletion_ =
            slotOutcome_.endNs - slotOutcome_.startNs < std::chrono::nanoseconds(kWatch).count();
    return std::move(slotOutcome_);
}

void MQWorker::StopWaiting() {
    stopping_ = true;
    for (const Waiter& w : waiters_)
        static_cast<QEventLoop*>(w.loop)->quit();
}

bool MQWorker::ShutDown(int graceMs) {
    stopping_ = true;
    if (!thread_.joinable())
        return true;
    if (shutDownJob_ == 0) {
        // Runs after the job still out, if any, once its MQ call has returned.
        shutDownJob_ = Hand([this] {
            mq_.reset();
            quit_ = true;
        });
    }
    if (!AwaitFor(shutDownJob_, std::max(0, graceMs)))
        return false;
    thread_.join();
    return true;
}

void MQWorker::NoteLibrary(PointOutcome& out) {
    const QString status = mq_->LibraryStatus();
    if (status == reportedLibrary_)
        return;
    reportedLibrary_ = status;
    out.libraryStatus = status;
    out.builtInQueueManager = mq_->BuiltInQueueManager();
}

void MQWorker::Execute(PointRequest& r, uint64_t job, PointOutcome& out) {
    const bool newFacade = r.newSession || !mq_;
    if (newFacade) {
        mq_.reset();  // disconnects the old session
        mq_ = std::make_unique<clsMQ>();
        mq_->setConnectiontype(r.session.Connectiontype);
        reportedLibrary_.clear();
        announcedLibrary_.clear();
        libraryNoted_ = false;
    }
    clsMQ& mq = *mq_;
    if (newFacade || r.settingsChanged) {
        const SessionSettings& s = r.session;
        mq.setQueueManager(s.QueueManager);
        if (s.Connectiontype == 2 || s.Connectiontype == 3) {  // 3: the broker URL
            mq.setConnectionName(s.ConnectionName);
            mq.setChannelName(s.ChannelName);
        }
        mq.setQueue(s.Queue);
        mq.setReplyQueue(s.ReplyQueue);
        mq.setWaitInterval(s.WaitInterval);
        mq.setExpiryInterval(s.ExpiryInterval);
        mq.setKeepConnection(s.KeepConnection);
        mq.setPersistent(s.Persistent);
    }

    if (r.check) {
        Post(QStringLiteral("Checking Connection..."));
        const int32_t put = mq.PutMsg(std::string(100, '*'));
        NoteLibrary(out);
        libraryNoted_ = put == 0 && r.session.KeepConnection;
        const QString library = mq.LibraryStatus();
        if (!library.isEmpty() && library != announcedLibrary_) {
            // The first connect of a session says which library serves; the
            // status text stays "Checking Connection..." while the check waits.
            announcedLibrary_ = library;
            Post(library, true);
        }
        if (put != 0) {
            out.stage = PointOutcome::CheckFailed;
            out.reason = mq.GetReason();
            out.queueName = mq.Queue();
            out.fault = mq.LastFault();
            return;
        }
        std::string probe(100, '\0');
        mq.GetMsg(probe);  // its result does not matter
        out.data = std::move(r.data);
        return;
    }

    const auto failed = [&](PointOutcome::Stage stage, const QString& queue) {
        out.stage = stage;
        out.reason = mq.GetReason();
        out.queueName = queue;
        out.fault = mq.LastFault();
        out.data = std::move(r.data);
        NoteLibrary(out);
        libraryNoted_ = false;  // the next put may connect again
    };
    // The data moves to this thread before the clock starts, and the clock
    // readings stay in locals until it has stopped: the timed section touches
    // nothing that the caller's thread wrote last. Taking the data writes to
    // the slot's line, which the caller wrote last: the fence lets that
    // store complete before the clock starts, not at the first lock inside it.
    std::string data = std::move(r.data);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const WallTime start = clock_();
    uint32_t startTick = 0;
    int64_t startNs = 0;
    ticks_.Stamp(startTick, startNs);
    // The status texts are only marked as due here; the caller shows them.
    timedStage_.store((job << 2) | 1, std::memory_order_release);
    const int32_t put = mq.PutMsg(data);
    // Left by the caller while the call was out: the tick source and the
    // clock may be gone now.
    if (abandoned_.load(std::memory_order_relaxed))
        return;
    int32_t get = -1;
    if (put == 0) {
        timedStage_.store((job << 2) | 2, std::memory_order_release);
        get = mq.GetMsg(data);
        if (abandoned_.load(std::memory_order_relaxed))
            return;
    }
    uint32_t endTick = 0;
    int64_t endNs = 0;
    if (get == 0)
        ticks_.Stamp(endTick, endNs);
    out.start = start;
    out.startTick = startTick;
    out.startNs = startNs;
    out.statusesDue = put == 0 ? 2 : 1;
    if (put != 0 || get != 0) {
        r.data = std::move(data);
        if (put != 0)
            failed(PointOutcome::PutFailed, mq.Queue());
        else
            failed(PointOutcome::GetFailed, mq.ReplyQueue());
        return;
    }
    out.endTick = endTick;
    out.endNs = endNs;
    out.data = std::move(data);
    if (!libraryNoted_) {
        NoteLibrary(out);
        libraryNoted_ = r.session.KeepConnection;
    }
    if (r.ping) {
        out.echo = EchoHost(r.pingHost, r.pingSize, r.pingTtl, r.pingTimeout);
        out.pingReply = EchoReplyText(out.echo);
    }
    if (r.releaseAfterSuccess) {
        out.notices = mq.TakeNotices();
        mq_.reset();
    }
}
