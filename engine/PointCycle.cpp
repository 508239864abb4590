#include "engine/PointCycle.h"

#include <algorithm>
#include <utility>

#include "engine/IMainView.h"
#include "engine/ITickSource.h"
#include "engine/MessageData.h"
#include "engine/PointTexts.h"
#include "engine/ProcessState.h"
#include "engine/RunControl.h"
#include "engine/SettingsSession.h"
#include "engine/TelemetryFeed.h"
#include "engine/ViewPresenter.h"
#include "mq/clsMQ.h"

PointCycle::PointCycle(IMainView& view, SettingsSession& session, ProcessState& state,
                       ITickSource& ticks, MQWorker::Clock clock, RunControl& run,
                       ViewPresenter& presenter, TelemetryFeed& feed, Hooks hooks)
    : view_(view),
      session_(session),
      state_(state),
      ticks_(ticks),
      run_(run),
      presenter_(presenter),
      feed_(feed),
      hooks_(std::move(hooks)),
      worker_(std::make_unique<MQWorker>(
          ticks, std::move(clock), [this](const QString& text) { view_.SetStatusText(text); },
          [this](const QString& text) { ShowLibrary(text); })),
      pointTexts_(std::make_unique<PointTexts>()) {}

PointCycle::~PointCycle() {
    // A thread still inside an MQ call must outlive this cycle; it touches
    // nothing of it once the call returns.
    if (worker_ && !worker_->ShutDown(MQWorker::kShutDownGraceMs))
        MQWorker::KeepAlive(std::move(worker_));
}

int16_t PointCycle::MeasureTimerResolution() {
    // One reading can be stretched by the scheduler (a busy machine took
    // 5 ms for a 1 ms tick, and every point then read "< 5 ms"); the
    // smallest of a few is the tick's step.
    constexpr int kSamples = 5;
    uint32_t step = UINT32_MAX;
    for (int i = 0; i < kSamples; ++i) {
        const uint32_t first = ticks_.Ticks();
        uint32_t next = first;
        while (next == first)
            next = ticks_.Ticks();
        step = std::min(step, next - first);
    }
    return static_cast<int16_t>(std::min<uint32_t>(step, INT16_MAX));
}

void PointCycle::Reset() {
    sessionReady_ = false;
    connectionChecked_ = false;
    messageDataLength_ = -1;
}

void PointCycle::NewResultSet() {
    connectionChecked_ = false;
    ++resultSetSerial_;
}

void PointCycle::ForgetLibrary() {
    libraryStatus_.clear();
    builtInQueueManager_ = false;
    view_.SetLibraryText(QString());
}

const QString& PointCycle::MessageDataText() {
    const ProfileSettings& p = session_.Profile();
    if (dataText_.made && dataText_.descr == p.MessageDataDescr.full() &&
        dataText_.size == p.MessageDataSize && dataText_.length == messageDataLength_)
        return dataText_.text;
    dataText_.made = true;
    dataText_.descr = p.MessageDataDescr.full();
    dataText_.size = p.MessageDataSize;
    dataText_.length = messageDataLength_;
    const QString descr = p.MessageDataDescr.trimmed();
    dataText_.text = p.MessageDataSize >= 0
                         ? descr
                         : descr + QStringLiteral(" (%1 bytes)").arg(messageDataLength_);
    return dataText_.text;
}

ServingLibrary PointCycle::Serving() const {
    if (libraryStatus_.isEmpty())
        return ServingLibrary::Unknown;
    return builtInQueueManager_ ? ServingLibrary::BuiltIn : ServingLibrary::IbmMq;
}

void PointCycle::NoteLibrary(const PointOutcome& outcome) {
    if (outcome.libraryStatus.isEmpty())
        return;  // no connect was attempted
    builtInQueueManager_ = outcome.builtInQueueManager;
    ShowLibrary(outcome.libraryStatus);
}

void PointCycle::ShowLibrary(const QString& text) {
    if (text == libraryStatus_)
        return;
    libraryStatus_ = text;
    view_.SetLibraryText(libraryStatus_);
}

bool PointCycle::RebuildData() {
    view_.SetStatusText(QStringLiteral("Building  ") + session_.Profile().MessageDataDescr.full() +
                        QStringLiteral(" MessageData."));
    return BuildData();
}

bool PointCycle::BuildData() {
    const MessageDataResult built = BuildMessageData(session_.Profile(), state_.MessageData);
    ++dataSerial_;
    messageDataLength_ = built.length;
    dataBuildFailed_ = !built.ok;
    if (built.ok) {
        lastDataError_.clear();
        return true;
    }
    const QString text = QStringLiteral("Error while building message data : ") + built.error;
    lastDataError_ = text;
    view_.SetStatusText(text);
    if (!unattended_)
        hooks_.rows(text);
    return false;
}

void PointCycle::ReportFailure(const QString& statusText, const QString& programMessage,
                               const QString& fault) {
    view_.SetBusy(false);
    if (!programMessage.isEmpty())
        hooks_.rows(programMessage);
    // A reason code alone cannot say why no MQ library could be used; the
    // library path and the loader's words can.
    if (!fault.isEmpty())
        hooks_.rows(fault);
    view_.SetStatusText(fault.isEmpty() ? statusText : statusText + QStringLiteral(" : ") + fault);
    if (session_.Profile().HaltOnError)
        run_.Halt();
}

void PointCycle::Failed(const char* stage, int32_t reason, const QString& queue,
                        const QString& error) {
    feed_.PointFailed(stage, reason, queue, error, Serving());
}

void PointCycle::EndPoint() {
    pointInProgress_ = false;
    hooks_.finished();
}

void PointCycle::MQPing() {
    if (pointInProgress_)
        return;
    pointInProgress_ = true;
    view_.SetBusy(true);
    ProfileSettings& profile = session_.Profile();

    // A new session and changed settings are due until a request has taken
    // them to the MQ thread (a point may end before it hands one over).
    PointRequest request;
    if (!sessionReady_ || !profile.KeepConnection || profile.ReconnectRequired) {
        newSessionDue_ = true;
        sessionReady_ = true;
        profile.ReconnectRequired = false;
    }
    presenter_.FollowShownIntervals();

    settingsDue_ = pointTexts_->Refresh(profile) || settingsDue_;
    request.newSession = newSessionDue_;
    request.settingsChanged = settingsDue_ || newSessionDue_;
    if (request.settingsChanged) {
        // Unchanged, the MQ thread keeps those of the last request.
        request.session = pointTexts_->Session();
        request.putStatus = pointTexts_->PutStatus();
        request.getStatus = pointTexts_->GetStatus();
        request.pingHost = pointTexts_->PingHost();
    }
    const auto handed = [this] { newSessionDue_ = settingsDue_ = false; };

    const auto reasonText = [](const PointOutcome& o) {
        return QStringLiteral("Reason : %1, Description : %2")
            .arg(o.reason)
            .arg(clsMQ::GetReasonDesc(o.reason));
    };
    // The program ends while the point is out: nothing of it is shown, and
    // the data it took along is built anew should another point follow.
    const auto discardPoint = [&](const PointOutcome& o) {
        if (o.stage == PointOutcome::Abandoned) {
            dataBuildFailed_ = true;
            if (!run_.Closing())
                hooks_.rows(QStringLiteral(
                    "Point discarded: the run was stopped while the MQ call was still out"));
        }
        view_.SetBusy(false);
        EndPoint();
    };

    if (!connectionChecked_) {
        PointRequest check = request;
        check.check = true;
        handed();
        const PointOutcome checked = worker_->Run(std::move(check));
        if (checked.stage == PointOutcome::Abandoned || run_.Closing()) {
            discardPoint(checked);
            return;
        }
        NoteLibrary(checked);
        for (const QString& notice : checked.notices)
            hooks_.rows(notice);
        if (checked.stage != PointOutcome::Ok) {
            Failed("check", checked.reason, checked.queueName, checked.fault);
            ReportFailure(
                QStringLiteral("Error while checking connection : '") + checked.queueName +
                    QStringLiteral("', ") + reasonText(checked),
                QStringLiteral("Error while checking connection : ") + reasonText(checked),
                checked.fault);
            EndPoint();
            return;
        }
        connectionChecked_ = true;
        request.newSession = false;  // the check made the facade
        request.settingsChanged = false;
        if (run_.StopRequested()) {
            // The stop signal came while the check waited: the measured put
            // and get would hold the stopping process up for another full
            // wait interval before the results are written.
            view_.SetBusy(false);
            EndPoint();
            return;
        }
    }

    // Data that could not be built is built again rather than put empty.
    if (profile.GenerateNewData || dataBuildFailed_) {
        if (!RebuildData()) {
            view_.SetBusy(false);
            Failed("data", 0, QString(), lastDataError_);
            if (profile.HaltOnError)
                run_.Halt();
            EndPoint();
            return;
        }
    }

    const std::size_t sentSize = state_.MessageData.size();
    const uint64_t dataSerial = dataSerial_;
    const uint64_t runSerial = run_.Serial();
    const uint64_t resultSetSerial = resultSetSerial_;
    request.data = std::move(state_.MessageData);
    request.releaseAfterSuccess = !profile.KeepConnection;
    request.ping = profile.ShowPingStatistics;
    request.pingSize = profile.PingDataSize;
    request.pingTtl = static_cast<int16_t>(profile.PingTTL);
    request.pingTimeout = static_cast<int16_t>(profile.PingTimeout);

    handed();
    // A point held back for the sinks is told of while this one is out.
    PointOutcome outcome = worker_->Run(std::move(request), [this] { feed_.Flush(); });
    if (outcome.stage == PointOutcome::Abandoned || run_.Closing()) {
        if (dataSerial == dataSerial_ && outcome.stage != PointOutcome::Abandoned)
            state_.MessageData = std::move(outcome.data);
        discardPoint(outcome);
        return;
    }
    NoteLibrary(outcome);
    if (resultSetSerial == resultSetSerial_) {
        for (const QString& notice : std::as_const(outcome.notices))
            hooks_.rows(notice);
    }
    // While the point was out the user may have restarted the run, and Start
    // may have built new data: that data is kept, and this point belongs to
    // the run it was started in.
    const bool dataRebuilt = dataSerial != dataSerial_;
    if (!dataRebuilt)
        state_.MessageData = std::move(outcome.data);

    if (!dataRebuilt && outcome.stage == PointOutcome::GetFailed &&
        state_.MessageData.size() != sentSize && !profile.GenerateNewData) {
        // A failed get leaves only what it received (nothing after 2033);
        // the points that follow must still put the profile's data. Built
        // quietly: the status text keeps the get failure.
        const MessageDataResult rebuilt = BuildMessageData(profile, state_.MessageData);
        dataBuildFailed_ = !rebuilt.ok;
        if (rebuilt.ok)
            messageDataLength_ = rebuilt.length;
    }
    if (resultSetSerial != resultSetSerial_) {
        // The results were cleared while the point was out: it belongs to
        // the discarded set, so neither its time nor its failure is shown.
        if (!profile.KeepConnection)
            sessionReady_ = false;
        view_.SetStatusText(QStringLiteral("Ready."));
        view_.SetBusy(false);
        EndPoint();
        return;
    }
    if (outcome.stage == PointOutcome::PutFailed || outcome.stage == PointOutcome::GetFailed) {
        const QString text = (outcome.stage == PointOutcome::PutFailed
                                  ? QStringLiteral("Error while Putting to queue : '")
                                  : QStringLiteral("Error while Getting from queue : '")) +
                             outcome.queueName + QStringLiteral("', ") + reasonText(outcome);
        Failed(outcome.stage == PointOutcome::PutFailed ? "put" : "get", outcome.reason,
               outcome.queueName, outcome.fault);
        ReportFailure(text, text, outcome.fault);
        EndPoint();
        return;
    }
    const QString status = hooks_.measured(outcome, runSerial == run_.Serial());
    if (!profile.KeepConnection)
        sessionReady_ = false;  // the MQ thread released it
    view_.SetStatusText(status.isEmpty() ? QStringLiteral("Ready.") : status);
    view_.SetBusy(false);
    EndPoint();
}
