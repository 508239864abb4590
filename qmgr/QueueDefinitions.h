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
    std::map<std::string, LocalQueueDefinition> local;
    std::map<std::string, RemoteQueueDefinition> remote;
};
