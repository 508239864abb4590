#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "qmgr/QueueDefinitions.h"
#include "qmgr/QueuedMessage.h"

// One local queue. Shared by every connection of the process; puts wake
// waiting gets through the condition variable.
class LocalQueue {
  public:
    struct GetRequest {
        MQBYTE24 msgId;     // all zero: any
        MQBYTE24 correlId;  // all zero: any
        bool wait = false;
        MQLONG waitMs = 0;  // MQWI_UNLIMITED for no limit
        bool acceptTruncated = false;
        bool convert = false;
        MQLONG wantedCcsid = 0;
    };
    struct GetResult {
        MQLONG compCode = 0;
        MQLONG reason = 0;
        MQLONG dataLength = 0;
    };

    LocalQueue(std::string name, const LocalQueueDefinition& def);

    const std::string& Name() const { return name_; }
    MQLONG MaxMsgLength() const { return def_.maxMsgLength; }

    // Returns the Reason; fills md (MsgId, put date and time) on success.
    MQLONG Put(MQMD& md, const char* data, MQLONG length);
    GetResult Get(const GetRequest& request, MQMD& md, char* buffer, MQLONG bufferLength);

    std::size_t Depth();
    // Blocks until at least n gets wait on this queue or the time is up; for
    // diagnostics and tests that must know a get is already waiting.
    bool AwaitWaiters(std::size_t n, std::chrono::milliseconds timeout);

  private:
    void dropExpired(QueuedMessage::Clock::time_point now);
    std::deque<QueuedMessage>::iterator find(const GetRequest& request,
                                             QueuedMessage::Clock::time_point now);

    const std::string name_;
    const LocalQueueDefinition def_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable waitersChanged_;
    std::size_t waiters_ = 0;
    std::deque<QueuedMessage> messages_;
};
