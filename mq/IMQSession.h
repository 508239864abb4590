#pragma once

#include <cstdint>
#include <string>

#include <QString>
#include <QStringList>

// The members that clsMQ forwards; implemented by clsMQServer (server
// bindings), clsMQClient (client channel) and clsMQAmqp (AMQP 1.0 broker).
class IMQSession {
  public:
    virtual ~IMQSession() = default;

    virtual QString QueueManager() const = 0;
    virtual void setQueueManager(const QString& value) = 0;
    virtual QString ConnectionName() const = 0;
    virtual void setConnectionName(const QString& value) = 0;
    virtual QString ChannelName() const = 0;
    virtual void setChannelName(const QString& value) = 0;
    virtual QString Queue() const = 0;
    virtual void setQueue(const QString& value) = 0;
    virtual QString ReplyQueue() const = 0;
    virtual void setReplyQueue(const QString& value) = 0;
    virtual void setCodePage(int32_t value) = 0;
    virtual void setWaitInterval(int32_t seconds) = 0;
    virtual void setExpiryInterval(int32_t seconds) = 0;
    virtual int16_t Persistent() const = 0;
    virtual void setPersistent(int16_t value) = 0;
    virtual bool KeepConnection() const = 0;
    virtual void setKeepConnection(bool value) = 0;

    virtual int32_t Connect() = 0;
    virtual int32_t Disconnect() = 0;
    virtual int32_t PutMsg(const std::string& sStrToPut) = 0;
    virtual int32_t GetMsg(std::string& sBuffer) = 0;
    virtual int32_t GetReason() const = 0;
    virtual QString MessageLength() const = 0;

    virtual QString LibraryStatus() const = 0;
    virtual bool BuiltInQueueManager() const = 0;
    virtual QString LastFault() const = 0;
    // Texts for program-message rows about things the session handled by
    // itself (not failures); each text is handed out once.
    virtual QStringList TakeNotices() { return {}; }
};
