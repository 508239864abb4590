#pragma once

#include "mq/MQSessionCore.h"

// Session over the server-bindings library (a queue manager on this machine).
class clsMQServer : public MQSessionCore {
  public:
    clsMQServer() : MQSessionCore(MQLibraryKind::Server) {}

  protected:
    MQLONG connectQueueManager(const MQLibrary::EntryPoints& api, bool& proceed) override;
};
