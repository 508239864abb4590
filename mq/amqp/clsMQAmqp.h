#pragma once

#include <chrono>
#include <memory>

#include "mq/IMQSession.h"
#include "mq/amqp/AmqpConnection.h"

// Session with an AMQP 1.0 broker (an IBM MQ AMQP channel, RabbitMQ, ...).
// ConnectionName holds the broker URL, Queue and ReplyQueue are AMQP
// addresses, and a QueueManager that is not blank goes out as the open
// frame's host name (the virtual host). The login and password come from
// ~/.netrc; without an entry the session logs in anonymously.
//
// A put sends the message with a fresh message-id and waits for the broker's
// outcome while the receiver, attached with credit at connect, already takes
// the message in; a get waits for the message with that id. With
// KeepConnection False one connection serves a put and the get after it.
class clsMQAmqp : public IMQSession {
  public:
    // Longest time a connect may take (TCP, TLS, SASL, open, both attaches).
    static constexpr std::chrono::seconds kConnectTimeout{5};
    // Least time a put waits for the broker's outcome, also with no wait
    // interval.
    static constexpr std::chrono::seconds kMinOutcomeWait{2};

    clsMQAmqp();
    ~clsMQAmqp() override;

    QString QueueManager() const override { return queueManager_; }
    void setQueueManager(const QString& value) override;
    QString ConnectionName() const override { return url_; }
    void setConnectionName(const QString& value) override { url_ = value; }
    QString ChannelName() const override { return QString(); }
    void setChannelName(const QString&) override {}
    QString Queue() const override { return queue_; }
    void setQueue(const QString& value) override { queue_ = value; }
    QString ReplyQueue() const override { return replyQueue_; }
    void setReplyQueue(const QString& value) override { replyQueue_ = value; }
    void setCodePage(int32_t) override {}
    void setWaitInterval(int32_t seconds) override;
    void setExpiryInterval(int32_t seconds) override;
    int16_t Persistent() const override { return persistence_; }
    void setPersistent(int16_t value) override { persistence_ = value; }
    bool KeepConnection() const override { return keepConnection_; }
    void setKeepConnection(bool value) override { keepConnection_ = value; }

    int32_t Connect() override;
    int32_t Disconnect() override;
    int32_t PutMsg(const std::string& sStrToPut) override;
    int32_t GetMsg(std::string& sBuffer) override;
    int32_t GetReason() const override { return reason_; }
    QString MessageLength() const override { return QString::number(messageLength_); }

    QString LibraryStatus() const override { return libraryStatus_; }
    bool BuiltInQueueManager() const override { return false; }
    QString LastFault() const override { return lastFault_; }
    QStringList TakeNotices() override;

  private:
    int32_t Failed(int32_t reason, const QString& fault);
    int32_t Failed(const AmqpConnection::Result& result);
    void NoteDrops();

    std::unique_ptr<AmqpConnection> connection_;
    QString queueManager_;
    QString url_;
    QString shownUrl_;  // the URL without its user, for messages
    QString queue_ = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUE");
    QString replyQueue_ = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUE");
    std::chrono::milliseconds waitInterval_{0};
    uint32_t ttlMs_ = 0;  // 0: the message never expires
    int16_t persistence_ = 2;
    bool keepConnection_ = true;
    bool connected_ = false;
    int32_t reason_ = 0;
    int32_t messageLength_ = 0;
    std::string messageId_;
    AmqpConnection::Clock::time_point sentAt_{};
    QString libraryStatus_;
    QString lastFault_;
    QStringList notices_;
};
