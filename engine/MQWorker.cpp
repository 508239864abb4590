#include "engine/MQWorker.h"

#include <chrono>
#include <future>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "engine/ITickSource.h"
#include "engine/PingLoader.h"
#include "mq/clsMQ.h"

namespace {

// How often a waiting UI thread shows the status texts of the MQ thread.
constexpr int kStatusPollMs = 10;

}  // namespace

MQWorker::MQWorker(ITickSource& ticks, Clock clock, StatusSink status)
    : ticks_(ticks), clock_(std::move(clock)), status_(std::move(status)) {
    thread_.setObjectName(QStringLiteral("MQ"));
    threadContext_ = new QObject;
    threadContext_->moveToThread(&thread_);
    thread_.start();
}

MQWorker::~MQWorker() {
    // A thread still blocked is waited for here: destroying it would be worse.
    // Owners that must not wait keep the worker alive instead (KeepAlive).
    if (!ShutDown(kShutDownGraceMs))
        thread_.wait();
    delete threadContext_;
}

void MQWorker::KeepAlive(std::unique_ptr<MQWorker> worker) {
    // Never freed: the process ends with the thread still inside its MQ call.
    static auto* kept = new std::vector<std::unique_ptr<MQWorker>>;
    kept->push_back(std::move(worker));
}

void MQWorker::Post(const QString& text) {
    // Only queued here: waking the UI thread from inside the timed section
    // would cost the measurement several microseconds. The waiting UI thread
    // picks the texts up (see RunBlocking).
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(text);
}

void MQWorker::Deliver() {
    std::vector<QString> texts;
    {
        std::lock_guard lock(pendingMutex_);
        texts.swap(pending_);
    }
    for (const QString& text : texts)
        status_(text);
}

bool MQWorker::RunBlocking(std::function<void()> job) {
    if (stopping_)
        return false;
    // Shared with the MQ thread, which may finish the job after this call has returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QEventLoop loop;
    waitingLoop_ = &loop;
    waitingFor_ = done.get();
    QMetaObject::invokeMethod(
        threadContext_,
        [this, job = std::move(job), done] {
            job();
            // Wake the caller's loop, if it still waits for this job.
            const void* token = done.get();
            QMetaObject::invokeMethod(
                &callerContext_,
                [this, token] {
                    if (waitingLoop_ && waitingFor_ == token)
                        waitingLoop_->quit();
                },
                Qt::QueuedConnection);
            done->set_value();
        },
        Qt::QueuedConnection);
    // The caller's events keep flowing meanwhile, and the status texts of the
    // job show within a blink.
    QTimer statusPoll;
    statusPoll.setInterval(kStatusPollMs);
    QObject::connect(&statusPoll, &QTimer::timeout, [this] { Deliver(); });
    statusPoll.start();
    loop.exec();
    statusPoll.stop();
    waitingLoop_ = nullptr;
    waitingFor_ = nullptr;
    if (finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // The loop ended before the job: the wait was stopped, or the application
        // quits. The job gets a short grace; a job still inside its MQ call then
        // is left out.
        if (finished.wait_for(std::chrono::milliseconds(kStopGraceMs)) !=
            std::future_status::ready) {
            stopping_ = true;
            abandoned_ = true;
            Deliver();
            return false;
        }
    }
    // Status texts posted by the job come before anything the caller does next.
    Deliver();
    return true;
}

PointOutcome MQWorker::Run(PointRequest request) {
    // Kept alive by the job itself: it may end after an abandoned Run() has returned.
    auto req = std::make_shared<PointRequest>(std::move(request));
    auto result = std::make_shared<PointOutcome>();
    if (!RunBlocking([this, req, result] {
            *result = Execute(*req);
            if (mq_)
                result->notices += mq_->TakeNotices();
        })) {
        PointOutcome abandoned;
        abandoned.stage = PointOutcome::Abandoned;
        return abandoned;
    }
    return std::move(*result);
}

void MQWorker::StopWaiting() {
    stopping_ = true;
    if (waitingLoop_)
        waitingLoop_->quit();
}

bool MQWorker::ShutDown(int graceMs) {
    stopping_ = true;
    if (!shutDownPosted_ && thread_.isRunning()) {
        shutDownPosted_ = true;
        // Runs after the job still out, if any, once its MQ call has returned.
        QMetaObject::invokeMethod(
            threadContext_,
            [this] {
                mq_.reset();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
    }
    return thread_.wait(QDeadlineTimer(std::max(0, graceMs)));
}

PointOutcome MQWorker::Execute(PointRequest& r) {
    PointOutcome out;
    if (r.newSession || !mq_) {
        mq_.reset();  // disconnects the old session
        mq_ = std::make_unique<clsMQ>();
        mq_->setConnectiontype(r.session.Connectiontype);
    }
    clsMQ& mq = *mq_;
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

    if (r.check) {
        Post(QStringLiteral("Checking Connection..."));
        const int32_t put = mq.PutMsg(std::string(100, '*'));
        out.libraryStatus = mq.LibraryStatus();
        out.builtInQueueManager = mq.BuiltInQueueManager();
        if (!out.libraryStatus.isEmpty() && out.libraryStatus != announcedLibrary_) {
            // The first connect says which library serves.
            announcedLibrary_ = out.libraryStatus;
            Post(out.libraryStatus);
        }
        if (put != 0) {
            out.stage = PointOutcome::CheckFailed;
            out.reason = mq.GetReason();
            out.queueName = mq.Queue();
            out.fault = mq.LastFault();
            return out;
        }
        std::string probe(100, '\0');
        mq.GetMsg(probe);  // its result does not matter
        out.data = std::move(r.data);
        return out;
    }

    const auto failed = [&](PointOutcome::Stage stage, const QString& queue) {
        out.stage = stage;
        out.reason = mq.GetReason();
        out.queueName = queue;
        out.fault = mq.LastFault();
        out.data = std::move(r.data);
        out.libraryStatus = mq.LibraryStatus();
        out.builtInQueueManager = mq.BuiltInQueueManager();
        return out;
    };
    out.start = clock_();
    out.startTick = ticks_.Ticks();
    Post(r.putStatus);
    const int32_t put = mq.PutMsg(r.data);
    // Left by the caller while the call was out: the tick source and the
    // clock may be gone now.
    if (abandoned_.load())
        return out;
    if (put != 0)
        return failed(PointOutcome::PutFailed, mq.Queue());
    Post(r.getStatus);
    const int32_t got = mq.GetMsg(r.data);
    if (abandoned_.load())
        return out;
    if (got != 0)
        return failed(PointOutcome::GetFailed, mq.ReplyQueue());
    out.endTick = ticks_.Ticks();
    out.data = std::move(r.data);
    out.libraryStatus = mq.LibraryStatus();
    out.builtInQueueManager = mq.BuiltInQueueManager();
    if (r.ping)
        out.pingReply = PingHost(r.pingHost, r.pingSize, r.pingTtl, r.pingTimeout, 0);
    if (r.releaseAfterSuccess) {
        out.notices = mq.TakeNotices();
        mq_.reset();
    }
    return out;
}
