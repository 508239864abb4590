#pragma once

#include <map>
#include <memory>
#include <string>

#include "mq/MQI.h"
#include "qmgr/LocalQueue.h"
#include "qmgr/QueueDefinitions.h"

// One queue manager of the process: its local queues and remote-queue
// definitions. Its object list is fixed once built, so lookups need no lock.
class QueueManager {
  public:
    QueueManager(std::string name, const QueueDefinitions& definitions);

    const std::string& Name() const { return name_; }
    MQLONG MaxMsgLength() const { return maxMsgLength_; }

    // Resolves a queue name for MQOPEN: a local queue, or a remote-queue
    // definition that points back at this queue manager. Returns the Reason.
    MQLONG Resolve(const std::string& name, MQLONG options,
                   std::shared_ptr<LocalQueue>& queue) const;

    std::shared_ptr<LocalQueue> Local(const std::string& name) const;

  private:
    std::string name_;
    MQLONG maxMsgLength_;
    std::map<std::string, std::shared_ptr<LocalQueue>> local_;
    std::map<std::string, RemoteQueueDefinition> remote_;
};
