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
// After this, a watching thread yields its processor at every turn, so that
// on a busy machine it does not keep the other one from running.
constexpr auto kWatchWithoutYield = std::chrono::microseconds(20);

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
    while (!quit_) {
        const uint64_t done = completed_.load();
        const auto pending = [&] { return handed_.load() != done; };
        if (!Watch(pending)) {
            workerAsleep_.store(true);
            // Checked again after saying so: a job handed over meanwhile is
            // either seen here or wakes the wait below.
            while (!pending())
                handed_.wait(done);
            workerAsleep_.store(false);
        }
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
        if (blockedWaiting_.load() > 0)
            completed_.notify_all();
        if (loopsWaiting_.load() > 0)
            QMetaObject::invokeMethod(callerContext_, [this] { WakeWaiters(); },
                                      Qt::QueuedConnection);
    }
}

uint64_t MQWorker::Hand(std::function<void()> job) {
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_back(std::move(job));
    }
    const uint64_t number = handed_.fetch_add(1) + 1;
    if (workerAsleep_.load())
        handed_.notify_one();
    return number;
}

uint64_t MQWorker::HandPoint() {
    // The slot is written before the count goes up, which publishes it.
    slotJob_ = handed_.load() + 1;
    const uint64_t number = handed_.fetch_add(1) + 1;
    if (workerAsleep_.load())
        handed_.notify_one();
    return number;
}

void MQWorker::AwaitBlocking(uint64_t job) {
    if (Watch([&] { return Done(job); }))
        return;
    ++blockedWaiting_;
    for (uint64_t seen = completed_.load(); seen < job; seen = completed_.load())
        completed_.wait(seen);
    --blockedWaiting_;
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

bool MQWorker::Await(uint64_t job, bool blocking) {
    if (blocking) {
        AwaitBlocking(job);
        return true;
    }
    if (Watch([&] { return Done(job); })) {
        Deliver();
        return true;
    }
    // A longer job (a get that waits, a connect over the network): the
    // caller's events keep flowing, and the status texts show within a
    // blink.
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

PointOutcome MQWorker::Run(PointRequest request) {
    if (stopping_) {
        PointOutcome abandoned;
        abandoned.stage = PointOutcome::Abandoned;
        return abandoned;
    }
    slotRequest_ = std::move(request);
    slotOutcome_ = PointOutcome();
    // The job's number is known before it is handed over: one more than the
    // last, since only this thread hands jobs over.
    pointStatus_ = {handed_.load() + 1, &slotRequest_.putStatus, &slotRequest_.getStatus, 0};
    if (!Await(HandPoint(), false)) {
        pointStatus_ = {};
        PointOutcome abandoned;
        abandoned.stage = PointOutcome::Abandoned;
        return abandoned;
    }
    DeliverPointStatus(slotOutcome_.statusesDue);
    pointStatus_ = {};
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
    NoteLibrary(out);
    if (r.ping) {
        out.echo = EchoHost(r.pingHost, r.pingSize, r.pingTtl, r.pingTimeout);
        out.pingReply = EchoReplyText(out.echo);
    }
    if (r.releaseAfterSuccess) {
        out.notices = mq.TakeNotices();
        mq_.reset();
    }
}
