/*
 * Builds one queue manager's table of queues from its definitions and answers name lookups against
 * it. The constructor creates each LocalQueue up front; Resolve and Local then only read the maps
 * and hand out shared pointers to those same queue objects.
 */
#include "qmgr/QueueManager.h"

namespace {
constexpr const char* kDefaultQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
// Resolve refuses a remote definition when even one of these bits is set, browsing included.
constexpr MQLONG kInputOptions = mqc::MQOO_INPUT_AS_Q_DEF | mqc::MQOO_INPUT_SHARED |
                                 mqc::MQOO_INPUT_EXCLUSIVE | mqc::MQOO_BROWSE;
}  // namespace

QueueManager::QueueManager(std::string name, const QueueDefinitions& definitions)
    : name_(std::move(name)),
      maxMsgLength_(definitions.queueManagerMaxMsgLength),
      remote_(definitions.remote) {
    for (const auto& [queueName, def] : definitions.local)
        local_[queueName] = std::make_shared<LocalQueue>(queueName, def);
    // Added with default limits only when the definitions use the name for neither kind, since a
    // local entry would hide a remote one in Resolve.
    if (!local_.count(kDefaultQueue) && !remote_.count(kDefaultQueue))
        local_[kDefaultQueue] = std::make_shared<LocalQueue>(kDefaultQueue, LocalQueueDefinition{});
}

MQLONG QueueManager::Resolve(const std::string& name, MQLONG options,
                             std::shared_ptr<LocalQueue>& queue) const {
    if (auto it = local_.find(name); it != local_.end()) {
        queue = it->second;
        return mqc::MQRC_NONE;
    }
    auto rit = remote_.find(name);
    if (rit == remote_.end())
        return mqc::MQRC_UNKNOWN_OBJECT_NAME;
    // A remote queue can only be put to.
    if (options & kInputOptions)
        return mqc::MQRC_OPTION_NOT_VALID_FOR_TYPE;
    if (rit->second.remoteQueueManager != name_)
        return mqc::MQRC_UNKNOWN_REMOTE_Q_MGR;
    // The target is sought among local queues only, so a definition that names another remote
    // definition ends as an unknown name and cannot loop.
    auto target = local_.find(rit->second.remoteName);
    if (target == local_.end())
        return mqc::MQRC_UNKNOWN_OBJECT_NAME;
    queue = target->second;
    return mqc::MQRC_NONE;
}

std::shared_ptr<LocalQueue> QueueManager::Local(const std::string& name) const {
    auto it = local_.find(name);
    return it == local_.end() ? nullptr : it->second;
}
