#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "mq/MQI.h"
#include "qmgr/LocalQueue.h"
#include "qmgr/QueueManager.h"

// Process-wide state of the built-in queue manager: the queue managers met so
// far and the open connection and object handles. Handles belong to the
// thread that made them, as with IBM's threaded libraries.
class QmRegistry {
  public:
    static QmRegistry& Instance();

    void Conn(const char* qmgrName, MQHCONN* hconn, MQLONG* cc, MQLONG* reason);
    void Open(MQHCONN hconn, MQOD* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc, MQLONG* reason);
    void Put(MQHCONN hconn, MQHOBJ hobj, MQMD* md, MQPMO* pmo, MQLONG length, void* buffer,
             MQLONG* cc, MQLONG* reason);
    void Get(MQHCONN hconn, MQHOBJ hobj, MQMD* md, MQGMO* gmo, MQLONG length, void* buffer,
             MQLONG* dataLength, MQLONG* cc, MQLONG* reason);
    void Close(MQHCONN hconn, MQHOBJ* hobj, MQLONG options, MQLONG* cc, MQLONG* reason);
    void Disc(MQHCONN* hconn, MQLONG* cc, MQLONG* reason);

    // A local queue of a queue manager already connected to in this process.
    std::shared_ptr<LocalQueue> FindQueue(const std::string& qmgr, const std::string& queue);

    // $XDG_CONFIG_HOME/Brondel/KAVELIN/qmgrs (default ~/.config/...).
    static std::string DefinitionsFolder();

  private:
    struct OpenObject {
        std::shared_ptr<LocalQueue> queue;
        MQLONG options = 0;
        MQLONG queueManagerMaxMsgLength = 0;
    };
    struct Connection {
        std::shared_ptr<QueueManager> queueManager;
        std::thread::id owner;
        std::map<MQHOBJ, OpenObject> objects;
        MQHOBJ nextHobj = 1;
    };

    QmRegistry() = default;
    MQLONG findQueueManager(const std::string& name, std::shared_ptr<QueueManager>& qm);
    // Says a fault of a definitions file on standard error, escaped, unless
    // the same fault of that file was said last; mutex_ held.
    void reportOnce(const std::string& file, const std::string& problem);
    // The connection of hconn when the calling thread owns it; mutex_ held.
    Connection* connection(MQHCONN hconn);
    MQLONG object(MQHCONN hconn, MQHOBJ hobj, OpenObject& out);
    MQLONG checkMessageCall(MQHCONN hconn, MQHOBJ hobj, MQLONG neededOptions, MQLONG notOpenReason,
                            const MQMD* md, bool optionsOk, MQLONG optionsReason, MQLONG length,
                            const void* buffer, OpenObject& obj);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<QueueManager>> queueManagers_;
    std::unordered_map<MQHCONN, Connection> connections_;
    std::map<std::string, std::string> reported_;  // definitions file -> fault said
    MQHCONN nextHconn_ = 1;
};
