#include "engine/MQWorker.h"

#include <future>

#include <QCoreApplication>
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
    Release();
    thread_.quit();
    thread_.wait();
    delete threadContext_;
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

void MQWorker::RunBlocking(const std::function<void()>& job) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    QEventLoop loop;
    QMetaObject::invokeMethod(
        threadContext_,
        [&job, &done, &loop] {
            job();
            // Wake the loop before releasing the caller: the loop object lives
            // until the caller has seen the promise.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            done.set_value();
        },
        Qt::QueuedConnection);
    // The caller's events keep flowing meanwhile, and the status texts of the
    // job show within a blink. Should the loop be ended from outside (an
    // application quit), the wait goes on without it.
    QTimer statusPoll;
    statusPoll.setInterval(kStatusPollMs);
    QObject::connect(&statusPoll, &QTimer::timeout, [this] { Deliver(); });
    statusPoll.start();
    loop.exec();
    statusPoll.stop();
    finished.wait();
    // Status texts posted by the job come before anything the caller does next.
    Deliver();
}

PointOutcome MQWorker::Run(PointRequest request) {
    PointOutcome outcome;
    RunBlocking([&] {
        outcome = Execute(request);
        if (mq_)
            outcome.notices += mq_->TakeNotices();
    });
    return outcome;
}

void MQWorker::Release() {
    if (!thread_.isRunning())
        return;
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    QMetaObject::invokeMethod(
        threadContext_,
        [this, &done] {
            mq_.reset();
            done.set_value();
        },
        Qt::QueuedConnection);
    finished.wait();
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
    if (mq.PutMsg(r.data) != 0)
        return failed(PointOutcome::PutFailed, mq.Queue());
    Post(r.getStatus);
    if (mq.GetMsg(r.data) != 0)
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
