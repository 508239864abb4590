/*
 * Runs the probes of one profile on a thread with its own event loop and measurement engine. Queue
 * puts a job in jobs_ and posts a Drain to that thread; Drain takes the jobs in order, runs each
 * through Probing::Run and passes the result to the job's callback. During a run, ProbeSink
 * receives the engine's events, feeds the metrics and counts the points. mutex_ guards the queue,
 * while the engine, run_ and draining_ are used on the thread alone. The constructor returns only
 * when the thread is ready, and the destructor joins it.
 */
#include "app/ProfileProber.h"

#include <chrono>
#include <future>
#include <pthread.h>

#include <QDeadlineTimer>
#include <QEventLoop>

#include "engine/HeadlessView.h"
#include "engine/ITickSource.h"
#include "engine/MQWorker.h"
#include "engine/MeasurementEngine.h"
#include "metrics/ProbeMetrics.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"

namespace {

// Feeds the figures of one probe and counts its points.
class ProbeSink : public IPointSink {
  public:
    // Keeps a reference only: the metrics must outlive the sink, as they do in Probing::Run.
    explicit ProbeSink(ProbeMetrics& metrics) : metrics_(metrics) {}
    void RunStarted(const RunEvent& run) override { metrics_.RunStarted(run); }
    void RunEnded(const RunEvent& run) override { metrics_.RunEnded(run); }
    void PointMeasured(const PointEvent& point) override {
        metrics_.Point(point);
        ++points;
    }
    void PointFailed(const FailureEvent& failure) override {
        metrics_.Failure(failure);
        ++failures;
    }
    void Notified(const NotificationEvent& notification) override {
        metrics_.Notification(notification);
    }
    void Checkpoint() override {}
    void Finish() override {}

    int points = 0;
    int failures = 0;

  private:
    ProbeMetrics& metrics_;
};

// One profile's engine and the session it keeps.
class Probing {
  public:
    // engine_ is given view_ and ticks_, so they are declared before it: they exist when it is
    // built and outlive it.
    Probing(QString profile, QString version)
        : profile_(std::move(profile)), version_(std::move(version)),
          engine_(view_, nullptr, ticks_) {
        engine_.setUnattended(true);
    }
    ~Probing() { engine_.ShutDownMQ(MQWorker::kShutDownGraceMs); }

    ProbeResult Run(int points, int timeoutMs, const std::function<bool()>& stopping) {
        const auto started = std::chrono::steady_clock::now();
        const QDeadlineTimer deadline(timeoutMs);
        ProbeResult result;
        // A profile that can no longer be loaded skips the run and leaves success false and the
        // figures empty; only the duration is filled in.
        const auto loaded = LoadProfile(profile_);
        if (loaded) {
            ProfileSettings p = *loaded;
            // A profile changed since the last probe gets a session of its own.
            const bool changed = !last_ || !(*last_ == *loaded);
            // The profile is remembered as stored, not as p with the probe's own values below.
            // Comparing with p would find a change at nearly every probe and connect anew each
            // time.
            last_ = *loaded;
            // The cast fits because the exporter allows at most 100 points.
            p.NoOfPUT_GET = static_cast<int16_t>(points);
            p.MeasureWaitInterval = 0;
            p.AutoSaveResult = false;
            p.ReconnectRequired = changed;
            AppSettings settings = LoadSettings().value_or(NewSettings());
            settings.ActiveProfile = profile_;
            engine_.Settings() = settings;
            engine_.ActiveProfile() = p;
            engine_.Clear();  // the table holds one probe, not all of them

            ProbeMetrics metrics(version_);
            ProbeSink sink(metrics);
            // Added before Start, so that the sink misses no event of the run, and removed below
            // because sink and metrics end with this block while the engine lives on.
            engine_.AddPointSink(&sink);
            engine_.Start();
            if (engine_.Running()) {
                // The condition ends the run early at the time-out or when the prober is being
                // destroyed. If 3 of 5 points were done by then, points is 3 and success stays
                // false.
                engine_.RunCounted({}, [&] { return !deadline.hasExpired() && !stopping(); });
                engine_.Halt();
            }
            engine_.RemovePointSink(&sink);
            result.points = sink.points;
            result.failures = sink.failures;
            result.success = sink.points == points;
            result.exposition = metrics.Exposition();
        }
        result.durationSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return result;
    }

  private:
    QString profile_;
    QString version_;
    HeadlessView view_;
    MonotonicTickSource ticks_;
    MeasurementEngine engine_;
    std::optional<ProfileSettings> last_;
};

}  // namespace

ProfileProber::ProfileProber(QString profile, QString version)
    : profile_(std::move(profile)), version_(std::move(version)) {
    // The thread uses started by reference, which holds because the constructor waits for
    // set_value. By then run_, loop_ and context_ are set, so Queue may be called as soon as the
    // constructor returns; a Drain posted before exec waits in the event queue.
    std::promise<void> started;
    std::future<void> running = started.get_future();
    thread_ = std::thread([this, &started] {
        pthread_setname_np(pthread_self(), "probe");
        QEventLoop loop;
        QObject context;
        // Built here so that the engine belongs to this thread, and declared last so that it shuts
        // down while loop and context still exist.
        Probing probing(profile_, version_);
        run_ = [this, &probing](const Job& job) {
            return probing.Run(job.points, job.timeoutMs, [this] { return stopping_.load(); });
        };
        loop_ = &loop;
        context_ = &context;
        started.set_value();
        loop.exec();
        // run_ refers to probing, which ends with this function.
        run_ = nullptr;
    });
    running.wait();
}

ProfileProber::~ProfileProber() {
    {
        // stopping_ makes the run's condition fail and Queue refuse. Jobs dropped here never have
        // their callback called.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    // Queued after any Drain: the probe under way ends first.
    QMetaObject::invokeMethod(context_, [this] { loop_->quit(); }, Qt::QueuedConnection);
    thread_.join();
}

// May be called from other threads, but must not overlap the destructor, since context_ lives on
// the thread's stack. The job being run has already left jobs_, so one running and eight waiting
// are accepted and the next is refused.
bool ProfileProber::Queue(int points, int timeoutMs, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || static_cast<int>(jobs_.size()) >= kMaxWaiting)
            return false;
        jobs_.push_back({points, timeoutMs, std::move(done)});
    }
    QMetaObject::invokeMethod(context_, [this] { Drain(); }, Qt::QueuedConnection);
    return true;
}

// Events flow while a point is out, so a Drain may be called inside another:
// the outer one takes the job, one after the other.
void ProfileProber::Drain() {
    if (draining_)
        return;
    draining_ = true;
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty() || stopping_)
                break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so that Queue can add jobs meanwhile; the loop then finds them,
        // and their own posted Drain has nothing left to do.
        job.done(run_(job));
    }
    draining_ = false;
}
