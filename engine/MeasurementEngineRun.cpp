// Run controller of the measurement engine: Start, Pause, Halt, Clear, the
// wait between points and the interval timer.
#include <algorithm>
#include <cmath>
#include <utility>

#include <QCoreApplication>

#include "engine/IMainView.h"
#include "engine/MQWorker.h"
#include "engine/MeasurementEngine.h"
#include "engine/ResultTableModel.h"
#include "engine/YScale.h"
#include "engine/clsHistoryMonitor.h"

void MeasurementEngine::SetRunning(bool running) {
    if (running_ == running)
        return;
    running_ = running;
    NoteRunChange(running);
    Q_EMIT runStateChanged(running);
}

void MeasurementEngine::SetRunToolbar() {
    view_.SetToolEnabled(ToolKey::keyStart, false);
    view_.SetToolEnabled(ToolKey::keyPause, true);
    view_.SetToolEnabled(ToolKey::keyNew, false);
    view_.SetToolEnabled(ToolKey::keySave, false);
}

void MeasurementEngine::SetIdleToolbar() {
    view_.SetToolEnabled(ToolKey::keyStart, true);
    view_.SetToolEnabled(ToolKey::keyPause, false);
    view_.SetToolEnabled(ToolKey::keyNew, true);
    view_.SetToolEnabled(ToolKey::keySave, true);
}

bool MeasurementEngine::QueuesGiven() const {
    if (!profile_.SenderQueue.trimmed().isEmpty() && !profile_.RecieverQueue.trimmed().isEmpty())
        return true;
    view_.SetStatusText(QStringLiteral("You need to specify both Sender and Reviever queues."));
    return false;
}

void MeasurementEngine::Start() {
    if (settings_.ActiveProfile.trimmed().isEmpty()) {
        view_.SetStatusText(QStringLiteral("No profile selected as active"));
        return;
    }
    if (!QueuesGiven())
        return;
    if (profile_.ReconnectRequired) {
        view_.SetStatusText(QStringLiteral("Building  ") + profile_.MessageDataDescr.full() +
                            QStringLiteral(" MessageData."));
        if (!BuildData())
            return;  // the run does not start
    }
    SetRunToolbar();
    SetRunning(true);
    pointCount_ = 0;
    ++runSerial_;
    runInterval_ = 1;  // the first point follows at once
    timer_.start(runInterval_);
    autoSizePending_ = true;
}

void MeasurementEngine::Pause() {
    if (running_) {
        timer_.stop();
        SetIdleToolbar();
        SetRunning(false);
        return;
    }
    if (!QueuesGiven())
        return;
    // A period of 0 would arm a busy timer; the shortest real period is 1 ms.
    runInterval_ = std::max(profile_.MeasureWaitInterval, 1);
    timer_.start(runInterval_);
    SetRunToolbar();
    pointCount_ = 0;
    ++runSerial_;
    resuming_ = true;
    SetRunning(true);
}

void MeasurementEngine::Halt() {
    timer_.stop();
    timerResting_ = false;
    SetIdleToolbar();
    SetRunning(false);
}

void MeasurementEngine::NewHistory() {
    history_ = std::make_unique<clsHistoryMonitor>();
    history_->setXIntervals(profile_.ShownIntervals);
    history_->InitHistory(view_.MonitorCanvas());
}

void MeasurementEngine::Clear() {
    // Clearing ends a run that is under way: a timer that measures on while
    // Running says False would leave the toolbar and the graph out of step.
    if (timer_.isActive() || timerResting_)
        Halt();
    NewHistory();
    DrawYScale();
    results_->ClearAll();
    savedRows_ = 0;
    view_.SetScrollBar(0, 0, 0);
    maxText_.clear();
    minText_.clear();
    averageText_.clear();
    view_.SetStatistics(QString(), QString(), QString());
    statistics_.Clear();
    percentileTimer_.stop();
    percentilesDue_ = false;
    sincePercentiles_.invalidate();
    view_.SetPercentiles(QString(), QString(), QString());
    SetRunning(false);
    view_.SetToolEnabled(ToolKey::keySave, false);
    connectionChecked_ = false;
    state_.AutosaveCounter = 0;
    ++resultSetSerial_;
    view_.GraphChanged();
}

void MeasurementEngine::ShowResultColumns() {
    Clear();
    results_->setTimerResolution(state_.TimerResolution);
    results_->ShowColumns(profile_.VisibleResultColumns);
    view_.AutoSizeColumns();
}

void MeasurementEngine::NewResults() {
    Clear();
    ShowResultColumns();
}

int32_t MeasurementEngine::WholeSteps(int32_t iMilliSeconds) {
    const double steps = std::nearbyint(static_cast<double>(iMilliSeconds) / 100.0);
    return steps < 1 ? 0 : static_cast<int32_t>(std::min(steps * 100, double{INT32_MAX}));
}

void MeasurementEngine::DoWait(int32_t iMilliSeconds) {
    // One timer for the whole wait: waking every step would cost CPU for nothing.
    const int32_t ms = WholeSteps(iMilliSeconds);
    if (ms == 0 || stopRequested_ || closing_)
        return;
    sleep_(ms);
    QCoreApplication::processEvents();
}

void MeasurementEngine::EndWait() {
    if (waitLoop_)
        waitLoop_->quit();
}

void MeasurementEngine::OnIntervalTimer() {
    if (inTimerHandler_ || pointInProgress_)
        return;  // ticks are never nested
    inTimerHandler_ = true;
    // The timer rests while its point is out, and the wait after the point
    // is the timer's next period: one wake-up when the wait has passed, none
    // in between (a 1 ms period ticking through a 100 ms wait woke the
    // thread a hundred times). A stop, a pause or a Clear stops it at once.
    timerResting_ = timer_.isActive();
    timer_.stop();
    if (profile_.NoOfPUT_GET != 0 && pointCount_ >= profile_.NoOfPUT_GET) {
        timerResting_ = false;
        Pause();
    } else {
        MQPing();
    }
    // Unless the run was stopped, paused or started anew meanwhile.
    if (std::exchange(timerResting_, false) && running_ && !timer_.isActive() &&
        !stopRequested_ && !closing_)
        timer_.start(runInterval_ + WholeSteps(profile_.MeasureWaitInterval));
    inTimerHandler_ = false;
    CheckStop();
}

void MeasurementEngine::RequestStop() {
    stopRequested_ = true;
    // A point whose get waits would hold the stop up for a whole wait interval.
    if (pointInProgress_)
        worker_->StopWaiting();
    EndWait();
    CheckStop();
}

void MeasurementEngine::CheckStop() {
    if (!stopRequested_ || stopEmitted_ || inTimerHandler_ || pointInProgress_)
        return;
    stopEmitted_ = true;
    timer_.stop();
    if (running_)
        Halt();
    Q_EMIT stopped();
}
