/*
 * Carries out the session's connect, put and get on one AmqpConnection and turns each outcome into
 * a reason code, a fault text and notices. A put connects by itself when needed and stores the
 * message id and the time of sending; the next get uses both to choose its message and its
 * deadline. Addresses and host name are read only while connecting, so a change to them waits for
 * the next connection, whereas persistence and expiry are read at each put.
 */
#include "mq/amqp/clsMQAmqp.h"

#include <algorithm>

#include <QUuid>

#include "mq/MQI.h"
#include "mq/amqp/AmqpUrl.h"
#include "mq/amqp/Netrc.h"
#include "settings/FixedText.h"

namespace {

using Clock = AmqpConnection::Clock;

}  // namespace

clsMQAmqp::clsMQAmqp() : connection_(std::make_unique<AmqpConnection>()) {}

clsMQAmqp::~clsMQAmqp() {
    Disconnect();
}

void clsMQAmqp::setQueueManager(const QString& value) {
    queueManager_ = TrimBlanks(value);
}

void clsMQAmqp::setWaitInterval(int32_t seconds) {
    // Widened to 64 bits before the multiplication, which would overflow 32 bits from 2147484
    // seconds on. Zero and negative values mean no wait.
    waitInterval_ = std::chrono::milliseconds(seconds > 0 ? int64_t{seconds} * 1000 : 0);
}

void clsMQAmqp::setExpiryInterval(int32_t seconds) {
    // The time to live is a 32-bit count of milliseconds, so from 4294968 seconds (about 49 days)
    // on it stays at the largest value instead of wrapping round to a short one.
    ttlMs_ = seconds > 0
                 ? static_cast<uint32_t>(std::min<int64_t>(int64_t{seconds} * 1000, UINT32_MAX))
                 : 0;
}

// Returns the reason it stores, so that callers can end with it. It has to run after Disconnect,
// which sets the reason back to none.
int32_t clsMQAmqp::Failed(int32_t reason, const QString& fault) {
    reason_ = reason;
    if (fault.isEmpty())
        lastFault_.clear();
    else
        lastFault_ = shownUrl_.isEmpty() ? fault : shownUrl_ + QStringLiteral(": ") + fault;
    return reason;
}

int32_t clsMQAmqp::Failed(const AmqpConnection::Result& result) {
    return Failed(result.reason, QString::fromStdString(result.fault));
}

void clsMQAmqp::NoteDrops() {
    const int n = connection_->TakeDropped();
    if (n <= 0)
        return;
    // The count is filled in before the queue name, so a percent sign in the name is not taken for
    // a place marker.
    notices_ << (n == 1
                     ? QStringLiteral("Dropped 1 message from [%1] that was not the awaited one")
                           .arg(replyQueue_)
                     : QStringLiteral("Dropped %1 messages from [%2] that were not the awaited one")
                           .arg(n)
                           .arg(replyQueue_));
}

QStringList clsMQAmqp::TakeNotices() {
    QStringList out;
    out.swap(notices_);
    return out;
}

int32_t clsMQAmqp::Connect() {
    if (connected_)
        return mqc::MQRC_NONE;
    lastFault_.clear();
    const AmqpUrl url = AmqpUrl::Parse(url_);
    // Set before the first possible failure, because Failed puts it in front of the fault text.
    // For a refused URL it is empty, and the error stands alone.
    shownUrl_ = url.ok() ? url.display() : QString();
    libraryStatus_ = QStringLiteral("AMQP 1.0 (Qpid Proton)");
    if (url.ok())
        libraryStatus_ += QStringLiteral(" to ") + shownUrl_;
    if (!url.ok())
        return Failed(
            url.carriesPassword ? mqc::MQRC_NOT_AUTHORIZED : mqc::MQRC_Q_MGR_NOT_AVAILABLE,
            url.error);

    AmqpConnection::Endpoint e;
    e.tls = url.tls;
    e.host = url.host.toStdString();
    e.port = url.port.toStdString();
    e.openHostname = (queueManager_.isEmpty() ? url.host : queueManager_).toStdString();
    e.senderAddress = queue_.toStdString();
    e.receiverAddress = replyQueue_.toStdString();
    const NetrcEntry netrc = NetrcEntry::Lookup(NetrcEntry::DefaultPath(), url.host, url.user);
    if (!netrc.error.isEmpty())
        return Failed(mqc::MQRC_NOT_AUTHORIZED, netrc.error);
    // A user named in the URL must have an entry of its own or a default with that login; the
    // session does not fall back to an anonymous login then.
    if (!url.user.isEmpty() && !netrc.found)
        return Failed(mqc::MQRC_NOT_AUTHORIZED,
                      QStringLiteral("%1 holds no password for %2 on %3")
                          .arg(NetrcEntry::DefaultPath(), url.user, url.host));
    if (netrc.found && !netrc.login.isEmpty()) {
        e.user = netrc.login.toStdString();
        e.password = netrc.password.toStdString();
    }

    const AmqpConnection::Result opened = connection_->Open(e, Clock::now() + kConnectTimeout);
    std::fill(e.password.begin(), e.password.end(), '\0');
    if (!opened.ok()) {
        NoteDrops();
        return Failed(opened);
    }
    connected_ = true;
    reason_ = mqc::MQRC_NONE;
    return reason_;
}

// Does nothing unless a connect succeeded, so the destructor and the failure paths may call it at
// any time. The fault text is left as it is.
int32_t clsMQAmqp::Disconnect() {
    if (!connected_)
        return mqc::MQRC_NONE;
    connection_->Close();
    connected_ = false;
    NoteDrops();
    reason_ = mqc::MQRC_NONE;
    return reason_;
}

int32_t clsMQAmqp::PutMsg(const std::string& sStrToPut) {
    if (connected_ && !connection_->IsOpen()) {
        // Lost between two points: said so here, and the next put connects
        // again.
        const AmqpConnection::Result lost = connection_->Failure();
        Disconnect();
        return Failed(lost.ok() ? AmqpConnection::Result{mqc::MQRC_CONNECTION_BROKEN,
                                                         "The connection was lost"}
                                : lost);
    }
    if (!connected_ && Connect() != mqc::MQRC_NONE)
        return reason_;
    lastFault_.clear();

    messageId_ = "kavelin-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    sentAt_ = Clock::now();
    // The broker gets the wait interval to answer, but at least two seconds: an interval of 0
    // waits up to 2 s, one of 30 s up to 30 s. The connection stays open after success even with
    // KeepConnection off, since the get still needs it.
    const AmqpConnection::Result sent =
        connection_->Send(messageId_, sStrToPut, persistence_ == mqc::MQPER_PERSISTENT, ttlMs_,
                          sentAt_ + std::max<Clock::duration>(waitInterval_, kMinOutcomeWait));
    if (sent.ok()) {
        // What was dropped meanwhile is said with the get, in one notice per point.
        reason_ = mqc::MQRC_NONE;
        return reason_;
    }
    NoteDrops();
    // A refused message leaves the connection usable; anything else ends it.
    if (!keepConnection_ || !connection_->IsOpen())
        Disconnect();
    return Failed(sent);
}

int32_t clsMQAmqp::GetMsg(std::string& sBuffer) {
    if (!connected_ && Connect() != mqc::MQRC_NONE)
        return reason_;
    lastFault_.clear();

    // The message is awaited for the wait interval from the moment it was
    // sent, so a slow outcome of the put does not stretch the point.
    const Clock::time_point now = Clock::now();
    // With an interval of 5 s and a put that took 3 s, about 2 s are left for the get. If the put
    // took longer than the interval, the deadline is now, not a time in the past. Without an
    // awaited id the interval starts here.
    const Clock::time_point deadline =
        messageId_.empty() ? now + waitInterval_ : std::max(now, sentAt_ + waitInterval_);
    std::string body;
    const AmqpConnection::Result got =
        connection_->Receive(messageId_.empty() ? std::string("-") : messageId_, body, deadline);
    NoteDrops();
    int32_t reason = got.reason;
    if (got.ok()) {
        messageLength_ = static_cast<int32_t>(std::min<size_t>(body.size(), INT32_MAX));
        // The size of sBuffer on entry is the room the caller offers. A longer body leaves the
        // buffer untouched and only its length is reported; a body that fits shrinks the buffer to
        // its own size, so a caller that reuses it must size it again.
        if (body.size() > sBuffer.size()) {
            reason = mqc::MQRC_TRUNCATED_MSG_FAILED;  // as the MQI says, with the full length
        } else {
            sBuffer = std::move(body);
        }
        // Cleared only when the message came. After a failure the id stays, and a repeated get
        // asks for the same message, still counting from the time it was sent.
        messageId_.clear();
    } else {
        sBuffer.clear();
        messageLength_ = 0;
    }
    // With KeepConnection off, the get ends the connection that the put left open. This comes
    // before the reason is stored, because Disconnect overwrites it.
    if (connected_ && (!keepConnection_ || !connection_->IsOpen()))
        Disconnect();
    if (reason == mqc::MQRC_NONE) {
        reason_ = reason;
        return reason;
    }
    return got.ok() ? Failed(reason, QString()) : Failed(got);
}
