#pragma once

#include "mq/MQSessionCore.h"

// Session over a client channel, through the client library.
class clsMQClient : public MQSessionCore {
  public:
    clsMQClient() : MQSessionCore(MQLibraryKind::Client) {}

    QString ConnectionName() const override { return connectionName_; }
    void setConnectionName(const QString& value) override { connectionName_ = value; }
    QString ChannelName() const override { return channelName_; }
    void setChannelName(const QString& value) override { channelName_ = value; }

    // The MQCONNX options block for a channel and connection name.
    static MQCNOWithCD ConnectOptions(const QString& channelName, const QString& connectionName);

  protected:
    MQLONG connectQueueManager(const MQLibrary::EntryPoints& api, bool& proceed) override;

  private:
    QString connectionName_;
    QString channelName_ = QStringLiteral("SYSTEM.DEF.SVRCONN");
};
