#include "engine/MeasurementEngine.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QSysInfo>

#include "engine/IMailSender.h"
#include "engine/IMainView.h"
#include "engine/ITickSource.h"
#include "engine/MQWorker.h"
#include "engine/MessageData.h"
#include "engine/NotificationText.h"
#include "engine/PointTexts.h"
#include "engine/ResultTableModel.h"
#include "engine/ResultsFile.h"
#include "engine/StatisticsText.h"
#include "engine/WallClock.h"
#include "engine/clsHistoryMonitor.h"
#include "metrics/ProbeTelemetry.h"
#include "mq/clsMQ.h"
#include "settings/ForeignText.h"
#include "settings/Paths.h"

namespace {

// The percentile labels are refreshed at most this often.
constexpr int kPercentileRefreshMs = 500;

}  // namespace

MeasurementEngine::MeasurementEngine(IMainView& view, IMailSender* mail, ITickSource& ticks,
                                     QObject* parent)
    : QObject(parent),
      view_(view),
      mail_(mail),
      ticks_(ticks),
      clock_([] { return CurrentWallTime().Local(); }),
      settings_(NewSettings()),
      profile_(NewProfile()),
      results_(std::make_unique<ResultTableModel>()),
      history_(std::make_unique<clsHistoryMonitor>()),
      pointTexts_(std::make_unique<PointTexts>()),
      showLatestPoint_([this] { ShowLatestPoint(); }) {
    sleep_ = [this](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        QEventLoop* outer = std::exchange(waitLoop_, &loop);
        loop.exec();
        waitLoop_ = outer;
    };
    // The clock is read on the MQ thread through this indirection, so a later
    // setClock() is seen there as well (only while no point is out).
    worker_ = std::make_unique<MQWorker>(
        ticks_, [this] { return customClock_ ? WallTimeOf(clock_()) : CurrentWallTime(); },
        [this](const QString& text) { view_.SetStatusText(text); },
        [this](const QString& text) { ShowLibrary(text); });
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &MeasurementEngine::OnIntervalTimer);
    if (mail_) {
        mail_->SetListener(
            {[this](int16_t code, const QString& text) { OnMailError(code, text); },
             [this](const QString& recipients, const QString& reason) {
                 OnMailGivenUp(recipients, reason);
             }});
    }
    // The timer runs only while a refresh is due that came too soon after
    // the last one: a probe that waits long between points never wakes for it.
    percentileTimer_.setSingleShot(true);
    percentileTimer_.setTimerType(Qt::PreciseTimer);
    connect(&percentileTimer_, &QTimer::timeout, this, [this] {
        if (percentilesDue_)
            PublishPercentiles();
    });
}

MeasurementEngine::~MeasurementEngine() {
    // The sender may outlive the engine (and still give mails up).
    if (mail_)
        mail_->SetListener({});
    // A thread still inside an MQ call must outlive this engine; it touches
    // nothing of it once the call returns.
    if (worker_ && !worker_->ShutDown(MQWorker::kShutDownGraceMs))
        MQWorker::KeepAlive(std::move(worker_));
}

void MeasurementEngine::setClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
    customClock_ = true;
}

void MeasurementEngine::setSleep(std::function<void(int)> sleep) {
    sleep_ = std::move(sleep);
}

QDateTime MeasurementEngine::Now() const {
    return clock_();
}

int64_t MeasurementEngine::NowUtcMicros() const {
    return customClock_ ? WallTimeOf(clock_()).utcMicros : CurrentWallTime().utcMicros;
}

int16_t MeasurementEngine::MeasureTimerResolution() {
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

const QString& MeasurementEngine::MessageDataText() {
    if (dataText_.made && dataText_.descr == profile_.MessageDataDescr.full() &&
        dataText_.size == profile_.MessageDataSize && dataText_.length == messageDataLength_)
        return dataText_.text;
    dataText_.made = true;
    dataText_.descr = profile_.MessageDataDescr.full();
    dataText_.size = profile_.MessageDataSize;
    dataText_.length = messageDataLength_;
    const QString descr = profile_.MessageDataDescr.trimmed();
    dataText_.text = profile_.MessageDataSize >= 0
                         ? descr
                         : descr + QStringLiteral(" (%1 bytes)").arg(messageDataLength_);
    return dataText_.text;
}

void MeasurementEngine::NoteLibrary(const PointOutcome& outcome) {
    if (outcome.libraryStatus.isEmpty())
        return;  // no connect was attempted
    builtInQueueManager_ = outcome.builtInQueueManager;
    ShowLibrary(outcome.libraryStatus);
}

void MeasurementEngine::ShowLibrary(const QString& text) {
    if (text == libraryStatus_)
        return;
    libraryStatus_ = text;
    view_.SetLibraryText(libraryStatus_);
}

void MeasurementEngine::AddProgramMessage(const QString& text) {
    if (results_->AddProgramMessage(text, profile_.ShowPingStatistics, Now()))
        view_.AutoSizeColumns();
}

// Builds MessageData; a failure is reported unless the run is unattended.
bool MeasurementEngine::BuildData() {
    const MessageDataResult built = BuildMessageData(profile_, state_.MessageData);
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
        AddProgramMessage(text);
    return false;
}

void MeasurementEngine::ReportFailure(const QString& statusText, const QString& programMessage,
                                      const QString& fault) {
    view_.SetBusy(false);
    if (!programMessage.isEmpty())
        AddProgramMessage(programMessage);
    // A reason code alone cannot say why no MQ library could be used; the
    // library path and the loader's words can.
    if (!fault.isEmpty())
        AddProgramMessage(fault);
    view_.SetStatusText(fault.isEmpty() ? statusText : statusText + QStringLiteral(" : ") + fault);
    if (profile_.HaltOnError)
        Halt();
}

void MeasurementEngine::MQPing() {
    if (pointInProgress_)
        return;
    pointInProgress_ = true;
    view_.SetBusy(true);

    // A new session and changed settings are due until a request has taken
    // them to the MQ thread (a point may end before it hands one over).
    PointRequest request;
    if (!sessionReady_ || !profile_.KeepConnection || profile_.ReconnectRequired) {
        newSessionDue_ = true;
        sessionReady_ = true;
        profile_.ReconnectRequired = false;
    }
    history_->setXIntervals(profile_.ShownIntervals);

    settingsDue_ = pointTexts_->Refresh(profile_) || settingsDue_;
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
    const auto endPoint = [this] {
        pointInProgress_ = false;
        Q_EMIT pointFinished();
    };
    // The program ends while the point is out: nothing of it is shown, and
    // the data it took along is built anew should another point follow.
    const auto discardPoint = [&](const PointOutcome& o) {
        if (o.stage == PointOutcome::Abandoned) {
            dataBuildFailed_ = true;
            if (!closing_)
                AddProgramMessage(QStringLiteral(
                    "Point discarded: the run was stopped while the MQ call was still out"));
        }
        view_.SetBusy(false);
        endPoint();
    };

    if (!connectionChecked_) {
        PointRequest check = request;
        check.check = true;
        handed();
        const PointOutcome checked = worker_->Run(std::move(check));
        if (checked.stage == PointOutcome::Abandoned || closing_) {
            discardPoint(checked);
            return;
        }
        NoteLibrary(checked);
        for (const QString& notice : checked.notices)
            AddProgramMessage(notice);
        if (checked.stage != PointOutcome::Ok) {
            PointFailed("check", checked.reason, checked.queueName, checked.fault);
            ReportFailure(
                QStringLiteral("Error while checking connection : '") + checked.queueName +
                    QStringLiteral("', ") + reasonText(checked),
                QStringLiteral("Error while checking connection : ") + reasonText(checked),
                checked.fault);
            endPoint();
            return;
        }
        connectionChecked_ = true;
        request.newSession = false;  // the check made the facade
        request.settingsChanged = false;
        if (stopRequested_) {
            // The stop signal came while the check waited: the measured put
            // and get would hold the stopping process up for another full
            // wait interval before the results are written.
            view_.SetBusy(false);
            endPoint();
            return;
        }
    }

    // Data that could not be built is built again rather than put empty.
    if (profile_.GenerateNewData || dataBuildFailed_) {
        view_.SetStatusText(QStringLiteral("Building  ") + profile_.MessageDataDescr.full() +
                            QStringLiteral(" MessageData."));
        if (!BuildData()) {
            view_.SetBusy(false);
            PointFailed("data", 0, QString(), lastDataError_);
            if (profile_.HaltOnError)
                Halt();
            endPoint();
            return;
        }
    }

    const std::size_t sentSize = state_.MessageData.size();
    const uint64_t dataSerial = dataSerial_;
    const uint64_t runSerial = runSerial_;
    const uint64_t resultSetSerial = resultSetSerial_;
    request.data = std::move(state_.MessageData);
    request.releaseAfterSuccess = !profile_.KeepConnection;
    request.ping = profile_.ShowPingStatistics;
    request.pingSize = profile_.PingDataSize;
    request.pingTtl = static_cast<int16_t>(profile_.PingTTL);
    request.pingTimeout = static_cast<int16_t>(profile_.PingTimeout);

    handed();
    // A point held back for the sinks is told of while this one is out.
    PointOutcome outcome = worker_->Run(std::move(request), [this] { sinks_.Flush(); });
    if (outcome.stage == PointOutcome::Abandoned || closing_) {
        if (dataSerial == dataSerial_ && outcome.stage != PointOutcome::Abandoned)
            state_.MessageData = std::move(outcome.data);
        discardPoint(outcome);
        return;
    }
    NoteLibrary(outcome);
    if (resultSetSerial == resultSetSerial_) {
        for (const QString& notice : std::as_const(outcome.notices))
            AddProgramMessage(notice);
    }
    // While the point was out the user may have restarted the run, and Start
    // may have built new data: that data is kept, and this point belongs to
    // the run it was started in.
    const bool dataRebuilt = dataSerial != dataSerial_;
    if (!dataRebuilt)
        state_.MessageData = std::move(outcome.data);

    if (!dataRebuilt && outcome.stage == PointOutcome::GetFailed &&
        state_.MessageData.size() != sentSize && !profile_.GenerateNewData) {
        // A failed get leaves only what it received (nothing after 2033);
        // the points that follow must still put the profile's data. Built
        // quietly: the status text keeps the get failure.
        const MessageDataResult rebuilt = BuildMessageData(profile_, state_.MessageData);
        dataBuildFailed_ = !rebuilt.ok;
        if (rebuilt.ok)
            messageDataLength_ = rebuilt.length;
    }
    if (resultSetSerial != resultSetSerial_) {
        // The results were cleared while the point was out: it belongs to
        // the discarded set, so neither its time nor its failure is shown.
        if (!profile_.KeepConnection)
            sessionReady_ = false;
        view_.SetStatusText(QStringLiteral("Ready."));
        view_.SetBusy(false);
        endPoint();
        return;
    }
    if (outcome.stage == PointOutcome::PutFailed || outcome.stage == PointOutcome::GetFailed) {
        const QString text = (outcome.stage == PointOutcome::PutFailed
                                  ? QStringLiteral("Error while Putting to queue : '")
                                  : QStringLiteral("Error while Getting from queue : '")) +
                             outcome.queueName + QStringLiteral("', ") + reasonText(outcome);
        PointFailed(outcome.stage == PointOutcome::PutFailed ? "put" : "get", outcome.reason,
                    outcome.queueName, outcome.fault);
        ReportFailure(text, text, outcome.fault);
        endPoint();
        return;
    }
    FinishPoint(outcome, runSerial == runSerial_);
    endPoint();
}

// Everything after the end tick.
void MeasurementEngine::FinishPoint(const PointOutcome& outcome, bool countsForRun) {
    const uint32_t responseTime = outcome.endTick - outcome.startTick;  // modulo 2^32
    const int64_t responseUs = outcome.ResponseMicroseconds();
    const QString pingReply = profile_.ShowPingStatistics ? outcome.pingReply : QString();

    const int64_t localSecs = outcome.start.LocalSeconds();
    results_->AddResultRow(localSecs, MessageDataText(), profile_.PersistentData, responseTime,
                           pingReply, profile_.ShowPingStatistics, responseUs);

    constexpr int64_t kSecsPerDay = 86400;
    history_->AddPoint(static_cast<int32_t>(responseTime),
                       QTime::fromMSecsSinceStartOfDay(
                           static_cast<int>(((localSecs % kSecsPerDay) + kSecsPerDay) %
                                            kSecsPerDay * 1000)));

    // The extremes change seldom; their texts are made again only then.
    if (history_->MaxValue() != shownMax_ || maxText_.isEmpty()) {
        shownMax_ = history_->MaxValue();
        maxText_ = MsText(shownMax_);
    }
    if (history_->MinValue() != shownMin_ || minText_.isEmpty()) {
        shownMin_ = history_->MinValue();
        minText_ = MsText(shownMin_);
    }
    averageText_ = ::AverageText(history_->Sum(), history_->MaxIndex());
    view_.ShowPointWhenDue(showLatestPoint_);

    statistics_.Record(responseUs);
    if (countsForRun)
        ++runPoints_;
    if (percentileTimer_.isActive()) {
        percentilesDue_ = true;
    } else if (const qint64 since = sincePercentiles_.isValid() ? sincePercentiles_.elapsed()
                                                                  : kPercentileRefreshMs;
               since < kPercentileRefreshMs) {
        percentilesDue_ = true;
        percentileTimer_.start(static_cast<int>(kPercentileRefreshMs - since));
    } else {
        PublishPercentiles();
    }
    if (!sinks_.Empty()) {
        PointEvent e;
        e.probe = Labels();
        e.utcMicros = outcome.start.utcMicros;
        e.responseMs = responseTime;
        e.responseUs = responseUs;
        e.bytes = static_cast<int64_t>(state_.MessageData.size());
        e.persistent = profile_.PersistentData;
        e.library = Serving();
        e.pinged = profile_.ShowPingStatistics;
        if (e.pinged) {
            e.ping.host = profile_.PingAddress.trimmed();
            e.ping.replied = outcome.echo.replied;
            e.ping.bytes = outcome.echo.bytes;
            e.ping.rttUs = outcome.echo.microseconds;
            e.ping.ttl = outcome.echo.ttl;
            e.ping.failure = outcome.echo.failure;
        }
        // Back to back, the sinks hear of it while the next point is out.
        sinks_.PointMeasured(e, backToBack_);
    }

    // A mail that did not go out is what the status bar says after this point.
    const QString mailStatus = Notify(responseTime);

    ++state_.AutosaveCounter;
    if (profile_.AutoSaveResult && state_.AutosaveCounter >= profile_.AutoSaveNo) {
        SaveToFile(DataFolder() + QLatin1Char('/') + state_.AutosaveFileName);
        state_.AutosaveCounter = 0;
        sinks_.Checkpoint();
    }
    if (autoSizePending_) {
        view_.AutoSizeColumns();
        autoSizePending_ = false;
    }
    if (!profile_.KeepConnection)
        sessionReady_ = false;  // the MQ thread released it
    if (countsForRun)
        ++pointCount_;
    view_.SetStatusText(mailStatus.isEmpty() ? QStringLiteral("Ready.") : mailStatus);
    view_.SetBusy(false);
}

void MeasurementEngine::ShowLatestPoint() {
    view_.SelectLastRow();
    if (history_->MaxIndex() > profile_.ShownIntervals) {
        const int first = history_->MaxIndex() - profile_.ShownIntervals;
        view_.SetScrollBar(0, first, first);
        history_->RefreshHistory(first);
        view_.RefreshToolTip();
    } else {
        history_->RefreshHistory();
    }
    DrawYScale();
    view_.SetStatistics(maxText_, minText_, averageText_);
}

QString MeasurementEngine::Notify(uint32_t responseTime) {
    if (!profile_.EnableEMailNotification || !state_.MailAvailable ||
        static_cast<int64_t>(responseTime) <= profile_.ResponseLimit)
        return QString();
    inSendMail_ = true;
    sendErrorCode_ = 0;
    sendErrorText_.clear();
    bool sent = false;
    QString thrown;
    bool threw = false;
    try {
        sent = SendNotification();
    } catch (const MailError& e) {
        threw = true;
        thrown = QString::fromUtf8(e.what());
    }
    inSendMail_ = false;
    const QString recipients = profile_.EMail.trimmed();
    QString failure;
    if (threw) {
        AddProgramMessage(QStringLiteral("Send notification mail failed: ") + thrown);
    } else if (sent) {
        AddProgramMessage(QStringLiteral("Email notification sent to : ") + profile_.EMail.full());
    } else if (sendErrorCode_ == IMailSender::ErrQueueFull) {
        // The waiting-mail limit drops this one: said as such, not as a failure to send.
        failure = QStringLiteral("Email notification to ") + recipients +
                  QStringLiteral(" dropped : ") + sendErrorText_;
    } else if (!sendErrorText_.isEmpty()) {
        failure = QStringLiteral("Email notification to ") + recipients +
                  QStringLiteral(" failed : ") + sendErrorText_;
    } else {
        AddProgramMessage(QStringLiteral("Send notification mail failed!"));
    }
    if (!failure.isEmpty()) {
        AddProgramMessage(failure);
        Q_EMIT mailFailed(failure);
    }
    for (const QString& text : std::exchange(heldMailRows_, {}))
        AddProgramMessage(text);
    // "sent": handed to the sender; a mail it gives up later is "given_up". One the waiting-mail
    // limit leaves out was never refused by anyone: "dropped".
    const bool dropped = !threw && !sent && sendErrorCode_ == IMailSender::ErrQueueFull;
    ReportNotification(threw     ? QStringLiteral("failed")
                       : sent    ? QStringLiteral("sent")
                       : dropped ? QStringLiteral("dropped")
                                 : QStringLiteral("refused"),
                       threw ? thrown : sendErrorText_, responseTime);
    return failure;
}

void MeasurementEngine::ReportNotification(const QString& result, const QString& error,
                                           uint32_t responseTime) {
    if (sinks_.Empty())
        return;
    NotificationEvent n;
    n.probe = Labels();
    n.utcMicros = NowUtcMicros();
    n.result = result;
    n.error = error;
    n.responseMs = responseTime;
    sinks_.Notified(n);
}

void MeasurementEngine::OnMailError(int16_t code, const QString& text) {
    if (inSendMail_ && sendErrorText_.isEmpty()) {
        sendErrorCode_ = code;
        sendErrorText_ = text;
    }
    view_.SetStatusText(QStringLiteral("Email notification : ") + text);
}

void MeasurementEngine::OnMailGivenUp(const QString& recipients, const QString& reason) {
    const QString text =
        QStringLiteral("Email notification to ") + recipients + QStringLiteral(" failed : ") + reason;
    view_.SetStatusText(text);
    Q_EMIT mailFailed(text);
    if (inSendMail_)
        heldMailRows_ << text;  // after the row of the mail being handed over
    else
        AddProgramMessage(text);
    ReportNotification(QStringLiteral("given_up"), reason, 0);
}

bool MeasurementEngine::DrainMail(int timeoutMs) {
    if (!mail_ || mail_->WaitForPendingMails(timeoutMs))
        return true;
    mail_->GiveUpPendingMails(
        QStringLiteral("still waiting for the mail server when the run ended (after %1 s)")
            .arg(timeoutMs / 1000.0));
    return false;
}

bool MeasurementEngine::ShutDownMQ(int graceMs) {
    return !worker_ || worker_->ShutDown(graceMs);
}

bool MeasurementEngine::SendNotification() {
    if (!mail_)
        return false;
    const QString body = NotificationMessage(Now(), settings_, profile_, minText_, maxText_,
                                             averageText_, *results_);
    return mail_->SendMail(QStringLiteral("KAVELIN"), profile_.EMail.trimmed(),
                           NotificationHeader(profile_), 1, body);
}

bool MeasurementEngine::SaveToFile(const QString& sFilename, WholeFile::Mode mode) {
    QString fileName = sFilename;
    const QDateTime now = Now();
    if (fileName.isEmpty()) {
        fileName = view_.AskSaveFileName(
            DataFolder(), ProposedResultsFileName(settings_.ActiveProfile.trimmed(), now));
    }
    if (fileName.isEmpty())
        return true;  // cancelled: nothing to write, no message

    ResultsHeader header;
    // Imported settings may hold anything: no line of theirs may start one of its own.
    header.activeProfile = PrintableText(settings_.ActiveProfile.trimmed());
    header.queueManager = PrintableText(profile_.QueueManager.trimmed());
    header.senderQueue = PrintableText(profile_.SenderQueue.trimmed());
    header.recieverQueue = PrintableText(profile_.RecieverQueue.trimmed());
    header.measureWaitInterval = profile_.MeasureWaitInterval;
    header.minText = minText_;
    header.maxText = maxText_;
    header.averageText = averageText_;
    if (BuiltInQueueManager())
        header.mqLibrary = libraryStatus_;

    QString error;
    QString written;
    if (WriteResultsFile(fileName, header, *results_, now, &error, mode, &written)) {
        lastSaveError_.clear();
        savedRows_ = results_->RowCount();
        if (mode == WholeFile::Mode::NewName)
            state_.ResultsFileName = written;
        return true;
    }
    lastSaveError_ = error.isEmpty() ? fileName : error;
    const QString text = QStringLiteral("Error while saving results : ") + lastSaveError_;
    view_.SetStatusText(text);
    AddProgramMessage(text);
    return false;
}

bool MeasurementEngine::HasUnsavedResults() const {
    return results_->RowCount() > savedRows_;
}

ServingLibrary MeasurementEngine::Serving() const {
    if (libraryStatus_.isEmpty())
        return ServingLibrary::Unknown;
    return builtInQueueManager_ ? ServingLibrary::BuiltIn : ServingLibrary::IbmMq;
}

const ProbeLabels& MeasurementEngine::Labels() {
    // Trimmed again only when a field changed: every event carries them.
    LabelCache& c = labels_;
    if (!c.made || c.profile != settings_.ActiveProfile.full() ||
        c.qmgr != profile_.QueueManager.full() || c.sender != profile_.SenderQueue.full() ||
        c.receiver != profile_.RecieverQueue.full()) {
        c.made = true;
        c.profile = settings_.ActiveProfile.full();
        c.qmgr = profile_.QueueManager.full();
        c.sender = profile_.SenderQueue.full();
        c.receiver = profile_.RecieverQueue.full();
        c.labels = {settings_.ActiveProfile.trimmed(), profile_.QueueManager.trimmed(),
                    profile_.SenderQueue.trimmed(), profile_.RecieverQueue.trimmed()};
    }
    return c.labels;
}

void MeasurementEngine::PointFailed(const char* stage, int32_t reason, const QString& queue,
                                    const QString& error) {
    statistics_.RecordFailure();
    ++runFailures_;
    if (sinks_.Empty())
        return;
    FailureEvent f;
    f.probe = Labels();
    f.utcMicros = NowUtcMicros();
    f.stage = QLatin1String(stage);
    f.reason = reason;
    if (reason != 0)
        f.reasonName = clsMQ::GetReasonDesc(reason).trimmed();
    f.queue = queue;
    f.error = error;
    f.library = Serving();
    sinks_.PointFailed(f);
}

void MeasurementEngine::NoteRunChange(bool started) {
    const bool resumed = std::exchange(resuming_, false);
    if (started) {
        runPoints_ = 0;
        runFailures_ = 0;
    }
    if (sinks_.Empty())
        return;
    ::RunEvent e;
    e.probe = Labels();
    e.utcMicros = NowUtcMicros();
    e.resumed = resumed;
    e.plannedPoints = profile_.NoOfPUT_GET;
    e.waitMs = profile_.MeasureWaitInterval;
    if (profile_.EnableEMailNotification)
        e.responseLimitMs = profile_.ResponseLimit;
    if (profile_.ShowPingStatistics)
        e.pingHost = profile_.PingAddress.trimmed();
    e.points = runPoints_;
    e.failures = runFailures_;
    if (!started)
        e.statistics = statistics_.Figures();
    if (started)
        sinks_.RunStarted(e);
    else
        sinks_.RunEnded(e);
}

void MeasurementEngine::PublishPercentiles() {
    percentilesDue_ = false;
    sincePercentiles_.start();
    if (statistics_.Count() == 0) {
        view_.SetPercentiles(QString(), QString(), QString());
        return;
    }
    constexpr double kShown[] = {0.5, 0.99, 0.999};
    int64_t values[3] = {};
    statistics_.Histogram().ValuesAtQuantiles(kShown, values);
    view_.SetPercentiles(MicrosecondsAsMsText(values[0]), MicrosecondsAsMsText(values[1]),
                         MicrosecondsAsMsText(values[2]));
}

void MeasurementEngine::AddPointSink(IPointSink* sink) {
    sinks_.Add(sink);
}

void MeasurementEngine::RemovePointSink(IPointSink* sink) {
    sinks_.Remove(sink);
}

void MeasurementEngine::ReportTelemetryProblem(const QString& text, bool runMessage) {
    view_.ReportProblem(text);
    if (!unattended_ || runMessage)
        AddProgramMessage(text);
}

void MeasurementEngine::ConfigureTelemetry() {
    TelemetryConfig c;
    c.jsonLinesFolder = settings_.JsonLinesFolder.trimmed();
    c.metricsAddress = settings_.MetricsAddress.trimmed();
    // A profile's own address lets concurrent runs of several profiles be scraped.
    if (!profile_.MetricsAddress.trimmed().isEmpty())
        c.metricsAddress = profile_.MetricsAddress.trimmed();
    c.pushgatewayUrl = settings_.PushgatewayURL.trimmed();
    c.pushInstance = settings_.PushgatewayInstance.trimmed();
    if (c.pushInstance.isEmpty())
        c.pushInstance = QSysInfo::machineHostName();
    c.pushIntervalSeconds = settings_.PushgatewayInterval;
    c.pushDeleteAtEnd = settings_.PushgatewayDeleteAtEnd;
    c.quantileWindowSeconds = settings_.QuantileWindowSeconds;
    if (overrides_.jsonLinesFile) {
        c.jsonLinesFile = *overrides_.jsonLinesFile;
        c.jsonLinesFolder.clear();
    }
    if (overrides_.metricsAddress)
        c.metricsAddress = *overrides_.metricsAddress;
    if (overrides_.pushgatewayUrl)
        c.pushgatewayUrl = *overrides_.pushgatewayUrl;
    if (overrides_.pushInstance)
        c.pushInstance = *overrides_.pushInstance;
    c.version = QLatin1String(kVersionText);
    // UTC as in the lines, without colons, which some file systems and
    // tools refuse in a name.
    c.jsonLinesName = [this](const ProbeLabels& probe) {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(NowUtcMicros() / 1000, Qt::UTC);
        return FileNamePart(probe.profile) + QLatin1Char(' ') +
               utc.toString(QStringLiteral("yyyy-MM-dd'T'HHmmss'Z'")) + QStringLiteral(".jsonl");
    };
    if (telemetry_) {
        RemovePointSink(telemetry_.get());
        telemetry_.reset();
    }
    if (!c.Enabled())
        return;
    telemetry_ = std::make_unique<ProbeTelemetry>(
        std::move(c),
        [this](const QString& text, bool runMessage) { ReportTelemetryProblem(text, runMessage); });
    telemetry_->Start();
    AddPointSink(telemetry_.get());
}

void MeasurementEngine::FinishTelemetry() {
    sinks_.Finish();
}
