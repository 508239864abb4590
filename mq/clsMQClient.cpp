/*
 * Opens the queue manager connection through the MQ client library. With a queue manager name set,
 * connectQueueManager() passes channel and connection name to MQCONNX in the block from
 * ConnectOptions(); with none it calls plain MQCONN, and both names go unused.
 */
#include "mq/clsMQClient.h"

#include <QByteArray>

MQCNOWithCD clsMQClient::ConnectOptions(const QString& channelName, const QString& connectionName) {
    MQCNOWithCD block = MQCNOWithCD::ClientDefault();
    const QByteArray channel = channelName.toUtf8();
    const QByteArray conn = connectionName.toUtf8();
    // The views point into channel and conn, so both arrays must outlive the set() calls.
    block.cd.ChannelName.set(
        std::string_view(channel.constData(), static_cast<std::size_t>(channel.size())));
    block.cd.ConnectionName.set(
        std::string_view(conn.constData(), static_cast<std::size_t>(conn.size())));
    return block;
}

MQLONG clsMQClient::connectQueueManager(const MQLibrary::EntryPoints& api, bool& proceed) {
    char name[49];
    queueManagerName(name);
    MQLONG cc = mqc::MQCC_OK;
    MQLONG reason = mqc::MQRC_NONE;
    if (QueueManager().isEmpty()) {
        // The client library picks server and channel from its own configuration.
        api.MQCONN(name, &hconn_, &cc, &reason);
    } else {
        MQCNOWithCD block = ConnectOptions(channelName_, connectionName_);
        api.MQCONNX(name, &block.cno, &hconn_, &cc, &reason);
    }
    // The client tests the Reason: a warning opens no queue.
    proceed = reason == mqc::MQRC_NONE;
    return reason;
}
