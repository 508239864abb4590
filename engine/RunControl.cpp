#include "engine/RunControl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>

#include "engine/IMainView.h"
#include "engine/SettingsSession.h"
#include "engine/TelemetryFeed.h"

RunControl::RunControl(IMainView& view, const SettingsSession& session, TelemetryFeed& feed,
                       Points points)
    : view_(view), session_(session), feed_(feed), points_(std::move(points)) {
    sleep_ = [this](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        QEventLoop* outer = std::exchange(waitLoop_, &loop);
        loop.exec();
        waitLoop_ = outer;
    };
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RunControl::OnIntervalTimer);
}

void RunControl::SetRunning(bool running) {
    if (running_ == running)
        return;
    running_ = running;
    feed_.RunChanged(running, std::exchange(resuming_, false));
    Q_EMIT runStateChanged(running);
}

void RunControl::SetRunToolbar() {
    view_.SetToolEnabled(ToolKey::keyStart, false);
    view_.SetToolEnabled(ToolKey::keyPause, true);
    view_.SetToolEnabled(ToolKey::keyNew, false);
    view_.SetToolEnabled(ToolKey::keySave, false);
}

void RunControl::SetIdleToolbar() {
    view_.SetToolEnabled(ToolKey::keyStart, true);
    view_.SetToolEnabled(ToolKey::keyPause, false);
    view_.SetToolEnabled(ToolKey::keyNew, true);
    view_.SetToolEnabled(ToolKey::keySave, true);
}

bool RunControl::QueuesGiven() const {
    const ProfileSettings& p = session_.Profile();
    if (!p.SenderQueue.trimmed().isEmpty() && !p.RecieverQueue.trimmed().isEmpty())
        return true;
    view_.SetStatusText(QStringLiteral("You need to specify both Sender and Reviever queues."));
    return false;
}

bool RunControl::Start() {
    if (session_.Settings().ActiveProfile.trimmed().isEmpty()) {
        view_.SetStatusText(QStringLiteral("No profile selected as active"));
        return false;
    }
    if (!QueuesGiven())
        return false;
    if (session_.Profile().ReconnectRequired && !points_.prepare())
        return false;
    SetRunToolbar();
    SetRunning(true);
    pointCount_ = 0;
    ++runSerial_;
    runInterval_ = 1;  // the first point follows at once
    timer_.start(runInterval_);
    return true;
}

void RunControl::Pause() {
    if (running_) {
        timer_.stop();
        SetIdleToolbar();
        SetRunning(false);
        return;
    }
    if (!QueuesGiven())
        return;
    // A period of 0 would arm a busy timer; the shortest real period is 1 ms.
    runInterval_ = std::max(session_.Profile().MeasureWaitInterval, 1);
    timer_.start(runInterval_);
    SetRunToolbar();
    pointCount_ = 0;
    ++runSerial_;
    resuming_ = true;
    SetRunning(true);
}

void RunControl::Halt() {
    timer_.stop();
    timerResting_ = false;
    SetIdleToolbar();
    SetRunning(false);
}

void RunControl::HaltIfArmed() {
    if (timer_.isActive() || timerResting_)
        Halt();
}

void RunControl::Reset() {
    running_ = false;
    pointCount_ = 0;
}

int32_t RunControl::WholeSteps(int32_t iMilliSeconds) {
    const double steps = std::nearbyint(static_cast<double>(iMilliSeconds) / 100.0);
    return steps < 1 ? 0 : static_cast<int32_t>(std::min(steps * 100, double{INT32_MAX}));
}

void RunControl::DoWait(int32_t iMilliSeconds) {
    // One timer for the whole wait: waking every step would cost CPU for nothing.
    const int32_t ms = WholeSteps(iMilliSeconds);
    if (ms == 0 || stopRequested_ || closing_)
        return;
    sleep_(ms);
    QCoreApplication::processEvents();
}

void RunControl::EndWait() {
    if (waitLoop_)
        waitLoop_->quit();
}

void RunControl::OnIntervalTimer() {
    if (inTimerHandler_ || points_.out())
        return;  // ticks are never nested
    inTimerHandler_ = true;
    // The timer rests while its point is out, and the wait after the point
    // is the timer's next period: one wake-up when the wait has passed, none
    // in between (a 1 ms period ticking through a 100 ms wait woke the
    // thread a hundred times). A stop, a pause or a Clear stops it at once.
    const ProfileSettings& p = session_.Profile();
    timerResting_ = timer_.isActive();
    timer_.stop();
    if (p.NoOfPUT_GET != 0 && pointCount_ >= p.NoOfPUT_GET) {
        timerResting_ = false;
        Pause();
    } else {
        points_.measure();
    }
    // Unless the run was stopped, paused or started anew meanwhile.
    if (std::exchange(timerResting_, false) && running_ && !timer_.isActive() && !stopRequested_ &&
        !closing_)
        timer_.start(runInterval_ + WholeSteps(p.MeasureWaitInterval));
    inTimerHandler_ = false;
    CheckStop();
}

void RunControl::RunCounted(const std::function<void(int64_t)>& progress,
                            const std::function<bool()>& goOn) {
    timer_.stop();
    const ProfileSettings& p = session_.Profile();
    for (int64_t i = 0; i < p.NoOfPUT_GET; ++i) {
        if (stopRequested_ || (goOn && !goOn()))
            break;
        // Without a wait the next point follows at once: the sinks hear of
        // this one while that one is out (and of the last one below).
        feed_.setBackToBack(i + 1 < p.NoOfPUT_GET && WholeSteps(p.MeasureWaitInterval) == 0);
        points_.measure();  // a failed point is ignored; Halt does not shorten the loop
        feed_.setBackToBack(false);
        if (progress)
            progress(i + 1);
        DoWait(p.MeasureWaitInterval);
    }
    feed_.Flush();
}

void RunControl::RequestStop() {
    stopRequested_ = true;
    // A point whose get waits would hold the stop up for a whole wait interval.
    if (points_.out())
        points_.stopWaiting();
    EndWait();
    CheckStop();
}

void RunControl::Close() {
    timer_.stop();
    if (running_)
        Halt();
    closing_ = true;
    if (points_.out())
        points_.stopWaiting();
}

void RunControl::CheckStop() {
    if (!stopRequested_ || stopEmitted_ || inTimerHandler_ || points_.out())
        return;
    stopEmitted_ = true;
    timer_.stop();
    if (running_)
        Halt();
    Q_EMIT stopped();
}
