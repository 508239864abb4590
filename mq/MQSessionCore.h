#pragma once

#include <string>

#include "mq/IMQSession.h"
#include "mq/MQI.h"
#include "mq/MQLibrary.h"

// Everything the two session classes share: the session state, the queue
// opens, put, get and disconnect. They differ only in how the connection
// to the queue manager is made (connectQueueManager).
class MQSessionCore : public IMQSession {
  public:
    // Result of an operation that failed outside the MQI (library missing or
    // incomplete): MQRC_ENVIRONMENT_ERROR, named by GetReasonDesc.
    static constexpr int32_t kLibraryFault = mqc::MQRC_ENVIRONMENT_ERROR;

    ~MQSessionCore() override;

    QString QueueManager() const override { return queueManager_; }
    void setQueueManager(const QString& value) override;
    QString ConnectionName() const override { return QString(); }
    void setConnectionName(const QString&) override {}
    QString ChannelName() const override { return QString(); }
    void setChannelName(const QString&) override {}
    QString Queue() const override { return queue_; }
    void setQueue(const QString& value) override { queue_ = value; }
    QString ReplyQueue() const override { return replyQueue_; }
    void setReplyQueue(const QString& value) override { replyQueue_ = value; }
    void setCodePage(int32_t value) override;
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

    QString LibraryStatus() const override;
    bool BuiltInQueueManager() const override;
    QString LastFault() const override { return lastFault_; }

  protected:
    explicit MQSessionCore(MQLibraryKind kind);

    // Makes the connection into hconn_ and returns the Reason; sets proceed
    // when the queues are to be opened next.
    virtual MQLONG connectQueueManager(const MQLibrary::EntryPoints& api, bool& proceed) = 0;

    // The queue manager name as MQCONN takes it: UTF-8, at most 48 bytes,
    // NUL-terminated.
    void queueManagerName(char (&name)[49]) const;

    MQHCONN hconn_ = 0;

  private:
    const MQLibrary* library();
    MQLONG openQueue(const MQLibrary::EntryPoints& api, const QString& name, MQLONG options,
                     MQHOBJ& hobj);
    void releaseAfterFailedConnect(const MQLibrary::EntryPoints& api, MQLONG connReason);

    MQLibraryKind kind_;
    const MQLibrary* library_ = nullptr;

    QString queueManager_;
    QString queue_ = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUE");
    QString replyQueue_ = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUE");
    int32_t waitInterval_ = 0;  // milliseconds
    int32_t codePage_ = mqc::MQCCSI_Q_MGR;
    int32_t expiry_ = mqc::MQEI_UNLIMITED;  // tenths of a second
    int16_t persistence_ = mqc::MQPER_PERSISTENCE_AS_Q_DEF;
    MQBYTE24 messageId_;
    int32_t messageLength_ = 0;
    bool keepConnection_ = true;
    bool connected_ = false;
    int32_t reason_ = mqc::MQRC_NONE;
    MQHOBJ senderHandle_ = 0;
    MQHOBJ receiverHandle_ = 0;
    QString lastFault_;
};
