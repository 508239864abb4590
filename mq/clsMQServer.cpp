#include "mq/clsMQServer.h"

MQLONG clsMQServer::connectQueueManager(const MQLibrary::EntryPoints& api, bool& proceed) {
    char name[49];
    queueManagerName(name);
    MQLONG cc = mqc::MQCC_OK;
    MQLONG reason = mqc::MQRC_NONE;
    api.MQCONN(name, &hconn_, &cc, &reason);
    // The handle decides, not the Reason: a warning that comes with a usable
    // handle still opens the queues. A failed MQCONN leaves the handle at
    // MQHC_UNUSABLE_HCONN, which must not be taken for a connection.
    proceed = hconn_ != 0 && hconn_ != mqc::MQHC_UNUSABLE_HCONN;
    return reason;
}
