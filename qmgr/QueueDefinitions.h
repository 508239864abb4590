#pragma once

#include <cstdint>
#include <map>
#include <string>

// The objects of one queue manager, as its definitions file declares them.
struct LocalQueueDefinition {
    int32_t maxDepth = 5000;
    int32_t maxMsgLength = 4194304;
};

struct RemoteQueueDefinition {
    std::string remoteName;          // RNAME
    std::string remoteQueueManager;  // RQMNAME
};

struct QueueDefinitions {
    // The queue manager's own MAXMSGL (ALTER QMGR MAXMSGL): no put may be
    // longer, whatever the queue allows.
    int32_t queueManagerMaxMsgLength = 4194304;
    std::map<std::string, LocalQueueDefinition> local;
    std::map<std::string, RemoteQueueDefinition> remote;
};
