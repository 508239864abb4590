#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QString>
#include <QStringList>

class IMQSession;

// The MQ session facade. Connectiontype picks the session class (2: client
// channel, 3: AMQP 1.0 broker, anything else: server bindings); every other
// member is forwarded.
// MQ operations never throw: they return the MQI reason code (0 = success).
class clsMQ {
  public:
    clsMQ();
    ~clsMQ();
    clsMQ(const clsMQ&) = delete;
    clsMQ& operator=(const clsMQ&) = delete;

    int16_t Connectiontype() const;
    void setConnectiontype(int16_t value);

    QString QueueManager() const;
    void setQueueManager(const QString& value);
    QString ConnectionName() const;
    void setConnectionName(const QString& value);
    QString ChannelName() const;
    void setChannelName(const QString& value);
    QString Queue() const;
    void setQueue(const QString& value);
    QString ReplyQueue() const;
    void setReplyQueue(const QString& value);
    void setCodePage(int32_t value);
    void setWaitInterval(int32_t seconds);
    void setExpiryInterval(int32_t seconds);
    int16_t Persistent() const;
    void setPersistent(int16_t value);
    bool KeepConnection() const;
    void setKeepConnection(bool value);

    // Message texts travel as their bytes, one byte per character.
    int32_t PutMsg(const std::string& sStrToPut);
    int32_t GetMsg(std::string& sBuffer);
    int32_t GetReason() const;
    QString MessageLength() const;

    static QString GetReasonDesc(int32_t lReasonCode);

    // Which MQI library serves this session's connection type, for status
    // texts and the results file header, e.g. "libmqm_r.so (/opt/mqm/lib64)"
    // or "Using built-in queue manager (libmqm_r.so not found)". Empty before
    // the first connect attempt.
    QString LibraryStatus() const;
    // Readable explanation of the last fault outside the MQI (library path and
    // the loader's error text); empty when there was none.
    QString LastFault() const;
    // True when the built-in queue manager serves this session (no IBM MQ
    // library of its connection type was found). False before the first connect.
    bool BuiltInQueueManager() const;
    // Texts for program-message rows about what the session handled by itself
    // (an AMQP session dropping messages that were not the awaited one).
    QStringList TakeNotices();

  private:
    IMQSession& session();
    const IMQSession& session() const;

    int16_t connectiontype_ = 0;
    std::unique_ptr<IMQSession> session_;
};
