#include "qmgr/QmRegistry.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "fileio/CheckedRead.h"
#include "qmgr/MqscParser.h"
#include "settings/PrintableText.h"

namespace {

// Room for many thousands of definitions; a runaway file is refused unread.
constexpr std::uint64_t kMaxDefinitionsBytes = 16 * 1024 * 1024;

// The connection this thread holds, for MQRC_ALREADY_CONNECTED.
thread_local MQHCONN t_connection = 0;

// Either pointer may be null; the other value is still delivered.
void Set(MQLONG* cc, MQLONG* reason, MQLONG c, MQLONG r) {
    if (cc)
        *cc = c;
    if (reason)
        *reason = r;
}

void Fail(MQLONG* cc, MQLONG* reason, MQLONG r) {
    Set(cc, reason, mqc::MQCC_FAILED, r);
}

// Reads a fixed-length name field, which is padded with blanks and need not end in a zero byte.
// Blanks are stripped at both ends, so "Q1   " gives "Q1"; a null pointer or an all-blank field
// gives the empty name.
std::string NameFrom(const char* bytes, std::size_t max) {
    std::string name;
    if (!bytes)
        return name;
    for (std::size_t i = 0; i < max && bytes[i] != '\0'; ++i)
        name.push_back(bytes[i]);
    const auto b = name.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    return name.substr(b, name.find_last_not_of(' ') - b + 1);
}

// Queue manager names may use letters, digits and . _ % (no path separators,
// since the name becomes a file name).
bool ValidQueueManagerName(const std::string& name) {
    if (name.empty() || name.size() > 48)
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '%'))
            return false;
    return true;
}

// Reads a definitions file. A missing file means an unknown queue manager;
// anything else that cannot be read as a plain file (a folder, a FIFO that
// would block every connect, a device, a read error) is given in *problem, so
// that the 2058 that follows is not taken for a misspelt name.
bool ReadDefinitions(const std::string& file, std::string& text, std::string* problem) {
    std::string message;
    const CheckedRead::Fault fault = ReadCheckedFile(file, kMaxDefinitionsBytes, &text, &message);
    if (fault == CheckedRead::Fault::None)
        return true;
    text.clear();
    if (fault != CheckedRead::Fault::Missing)
        *problem = message;
    return false;
}

}  // namespace

// Needs mutex_ held, as it changes reported_, which keeps the last fault of each file. A different
// fault in the same file is printed again.
void QmRegistry::reportOnce(const std::string& file, const std::string& problem) {
    if (problem.empty())
        return;
    // Every connect reads a faulty file again; the same fault is said once.
    auto [it, fresh] = reported_.try_emplace(file, problem);
    // try_emplace has already stored the text for a new file, so equal text alone does not mean
    // that it was printed before.
    if (!fresh && it->second == problem)
        return;
    it->second = problem;
    // The whole line goes out in one call, so that output of other threads does not land inside
    // it.
    const std::string line = PrintableText(problem) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

QmRegistry& QmRegistry::Instance() {
    // Never destroyed: other threads may still call in while the process ends.
    static QmRegistry* registry = new QmRegistry();
    return *registry;
}

std::string QmRegistry::DefinitionsFolder() {
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME, so the folder does not depend on
    // the current directory.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/Brondel/KAVELIN/qmgrs";
}

// Needs mutex_ held. Only success is cached: after a failure the next connect reads the file
// again, so a corrected file is picked up without a restart.
MQLONG QmRegistry::findQueueManager(const std::string& name, std::shared_ptr<QueueManager>& qm) {
    if (auto it = queueManagers_.find(name); it != queueManagers_.end()) {
        qm = it->second;
        return mqc::MQRC_NONE;
    }
    QueueDefinitions definitions;
    // The empty name has no file; its queue manager starts with default definitions.
    if (!name.empty()) {
        // Has to come before the path is built, because the name becomes part of it.
        if (!ValidQueueManagerName(name))
            return mqc::MQRC_Q_MGR_NAME_ERROR;
        const std::string file = DefinitionsFolder() + "/" + name + ".mqsc";
        std::string text;
        std::string problem;
        if (!ReadDefinitions(file, text, &problem)) {
            reportOnce(file, problem);
            return mqc::MQRC_Q_MGR_NAME_ERROR;
        }
        const MqscParser::Result parsed = MqscParser::Parse(text);
        if (!parsed.ok) {
            reportOnce(file, file + ":" + std::to_string(parsed.errorLine) + ": " + parsed.error);
            return mqc::MQRC_Q_MGR_NAME_ERROR;
        }
        reported_.erase(file);
        definitions = parsed.definitions;
    }
    // Read once per process: every later connection shares these queues.
    qm = std::make_shared<QueueManager>(name, definitions);
    queueManagers_[name] = qm;
    return mqc::MQRC_NONE;
}

// Looks only among queue managers already loaded and returns null for others; it does not read a
// definitions file.
std::shared_ptr<LocalQueue> QmRegistry::FindQueue(const std::string& qmgr,
                                                  const std::string& queue) {
    std::lock_guard lock(mutex_);
    auto it = queueManagers_.find(qmgr);
    return it == queueManagers_.end() ? nullptr : it->second->Local(queue);
}

void QmRegistry::Conn(const char* qmgrName, MQHCONN* hconn, MQLONG* cc, MQLONG* reason) {
    if (!hconn)
        return Fail(cc, reason, mqc::MQRC_HCONN_ERROR);
    const std::string name = NameFrom(qmgrName, 48);
    std::lock_guard lock(mutex_);
    if (t_connection != 0) {
        auto it = connections_.find(t_connection);
        if (it != connections_.end()) {
            // The second connect gets the same handle with a warning, not a connection of its own.
            // There is no count, so a single Disc ends it for both callers.
            if (it->second.queueManager->Name() == name) {
                *hconn = t_connection;
                return Set(cc, reason, mqc::MQCC_WARNING, mqc::MQRC_ALREADY_CONNECTED);
            }
            *hconn = mqc::MQHC_UNUSABLE_HCONN;
            return Fail(cc, reason, mqc::MQRC_ANOTHER_Q_MGR_CONNECTED);
        }
        t_connection = 0;
    }
    std::shared_ptr<QueueManager> qm;
    // Nothing has been added to connections_ yet, so a failed connect leaves no entry behind.
    if (const MQLONG r = findQueueManager(name, qm); r != mqc::MQRC_NONE) {
        *hconn = mqc::MQHC_UNUSABLE_HCONN;
        return Fail(cc, reason, r);
    }
    const MQHCONN h = nextHconn_++;
    Connection& c = connections_[h];
    c.queueManager = qm;
    c.owner = std::this_thread::get_id();
    t_connection = h;
    *hconn = h;
    Set(cc, reason, mqc::MQCC_OK, mqc::MQRC_NONE);
}

// Call with mutex_ held and use the pointer only while it is held. A handle of another thread is
// treated like an unknown one.
QmRegistry::Connection* QmRegistry::connection(MQHCONN hconn) {
    auto it = connections_.find(hconn);
    if (it == connections_.end() || it->second.owner != std::this_thread::get_id())
        return nullptr;
    return &it->second;
}

void QmRegistry::Open(MQHCONN hconn, MQOD* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc,
                      MQLONG* reason) {
    std::lock_guard lock(mutex_);
    Connection* c = connection(hconn);
    if (!c)
        return Fail(cc, reason, mqc::MQRC_HCONN_ERROR);
    if (!hobj)
        return Fail(cc, reason, mqc::MQRC_HOBJ_ERROR);
    *hobj = mqc::MQHO_UNUSABLE_HOBJ;
    // The caller's handle is already marked unusable, so every refusal from here on leaves it that
    // way.
    if (!od || !od->StrucId.equals("OD  ") || od->Version < 1)
        return Fail(cc, reason, mqc::MQRC_OD_ERROR);
    if (od->ObjectType != mqc::MQOT_Q)
        return Fail(cc, reason, mqc::MQRC_OPTION_NOT_VALID_FOR_TYPE);
    // The options must name at least one of these uses. Other bits do not count towards that, but
    // go on to Resolve with the rest.
    constexpr MQLONG kUse = mqc::MQOO_INPUT_AS_Q_DEF | mqc::MQOO_INPUT_SHARED |
                            mqc::MQOO_INPUT_EXCLUSIVE | mqc::MQOO_BROWSE | mqc::MQOO_OUTPUT |
                            mqc::MQOO_INQUIRE | mqc::MQOO_SET;
    if ((options & kUse) == 0 || options < 0)
        return Fail(cc, reason, mqc::MQRC_OPTIONS_ERROR);
    // A blank name means the connected queue manager; any other name has to match it.
    const std::string qmgrName = NameFrom(od->ObjectQMgrName.bytes, 48);
    if (!qmgrName.empty() && qmgrName != c->queueManager->Name())
        return Fail(cc, reason, mqc::MQRC_UNKNOWN_REMOTE_Q_MGR);

    OpenObject object;
    const MQLONG r =
        c->queueManager->Resolve(NameFrom(od->ObjectName.bytes, 48), options, object.queue);
    if (r != mqc::MQRC_NONE)
        return Fail(cc, reason, r);
    // Kept with the object because each later put or get checks them again.
    object.options = options;
    object.queueManagerMaxMsgLength = c->queueManager->MaxMsgLength();
    // Handles are counted per connection, so the same number may occur in two connections and
    // means nothing without its Hconn.
    const MQHOBJ h = c->nextHobj++;
    c->objects[h] = std::move(object);
    *hobj = h;
    Set(cc, reason, mqc::MQCC_OK, mqc::MQRC_NONE);
}

// Copies the object out under the lock, so that the caller can go on without it. A get that waited
// with mutex_ held would block the very put that should wake it, since that put comes through here
// too.
MQLONG QmRegistry::object(MQHCONN hconn, MQHOBJ hobj, OpenObject& out) {
    std::lock_guard lock(mutex_);
    Connection* c = connection(hconn);
    if (!c)
        return mqc::MQRC_HCONN_ERROR;
    auto it = c->objects.find(hobj);
    if (it == c->objects.end())
        return mqc::MQRC_HOBJ_ERROR;
    out = it->second;
    return mqc::MQRC_NONE;
}

// The checks that MQPUT and MQGET share, in the order a queue manager makes them.
MQLONG QmRegistry::checkMessageCall(MQHCONN hconn, MQHOBJ hobj, MQLONG neededOptions,
                                    MQLONG notOpenReason, const MQMD* md, bool optionsOk,
                                    MQLONG optionsReason, MQLONG length, const void* buffer,
                                    OpenObject& obj) {
    if (const MQLONG r = object(hconn, hobj, obj); r != mqc::MQRC_NONE)
        return r;
    // One of the needed bits is enough: Get passes three kinds of input.
    if (!(obj.options & neededOptions))
        return notOpenReason;
    if (!md || !md->StrucId.equals("MD  ") || md->Version < 1)
        return mqc::MQRC_MD_ERROR;
    // Put and Get have different option structures, so each checks its own beforehand and passes
    // in the outcome. It is reported only here to keep the order of the checks.
    if (!optionsOk)
        return optionsReason;
    if (length < 0)
        return mqc::MQRC_BUFFER_LENGTH_ERROR;
    // A null buffer is accepted when the length is 0.
    if (length > 0 && !buffer)
        return mqc::MQRC_BUFFER_ERROR;
    return mqc::MQRC_NONE;
}

void QmRegistry::Put(MQHCONN hconn, MQHOBJ hobj, MQMD* md, MQPMO* pmo, MQLONG length, void* buffer,
                     MQLONG* cc, MQLONG* reason) {
    OpenObject obj;
    const bool pmoOk = pmo && pmo->StrucId.equals("PMO ") && pmo->Version >= 1;
    if (const MQLONG r =
            checkMessageCall(hconn, hobj, mqc::MQOO_OUTPUT, mqc::MQRC_NOT_OPEN_FOR_OUTPUT, md,
                             pmoOk, mqc::MQRC_PMO_ERROR, length, buffer, obj);
        r != mqc::MQRC_NONE)
        return Fail(cc, reason, r);
    // The lesser of the two limits holds; its reason names which one.
    if (length > obj.queueManagerMaxMsgLength &&
        obj.queueManagerMaxMsgLength < obj.queue->MaxMsgLength())
        return Fail(cc, reason, mqc::MQRC_MSG_TOO_BIG_FOR_Q_MGR);
    // With limits of 40000 for the queue manager and 100000 for the queue, 50000 bytes were
    // refused above. With the limits the other way round, or equal, the length is left to the
    // queue's own Put.
    const MQLONG r = obj.queue->Put(*md, static_cast<const char*>(buffer), length);
    if (r != mqc::MQRC_NONE)
        return Fail(cc, reason, r);
    pmo->ResolvedQName.set(obj.queue->Name());
    Set(cc, reason, mqc::MQCC_OK, mqc::MQRC_NONE);
}

void QmRegistry::Get(MQHCONN hconn, MQHOBJ hobj, MQMD* md, MQGMO* gmo, MQLONG length, void* buffer,
                     MQLONG* dataLength, MQLONG* cc, MQLONG* reason) {
    OpenObject obj;
    constexpr MQLONG kInput =
        mqc::MQOO_INPUT_AS_Q_DEF | mqc::MQOO_INPUT_SHARED | mqc::MQOO_INPUT_EXCLUSIVE;
    const bool gmoOk = gmo && gmo->StrucId.equals("GMO ") && gmo->Version >= 1;
    if (const MQLONG r = checkMessageCall(hconn, hobj, kInput, mqc::MQRC_NOT_OPEN_FOR_INPUT, md,
                                          gmoOk, mqc::MQRC_GMO_ERROR, length, buffer, obj);
        r != mqc::MQRC_NONE)
        return Fail(cc, reason, r);
    // Checked before the queue is touched, so that no message is taken whose length could not be
    // returned.
    if (!dataLength)
        return Fail(cc, reason, mqc::MQRC_DATA_LENGTH_ERROR);

    // The incoming MsgId and CorrelId select the message, and the same md receives the result. The
    // request holds its own copies, so filling md does not change the selection.
    LocalQueue::GetRequest request;
    request.msgId = md->MsgId;
    request.correlId = md->CorrelId;
    request.wait = (gmo->Options & mqc::MQGMO_WAIT) != 0;
    request.waitMs = gmo->WaitInterval;
    request.acceptTruncated = (gmo->Options & mqc::MQGMO_ACCEPT_TRUNCATED_MSG) != 0;
    request.convert = (gmo->Options & mqc::MQGMO_CONVERT) != 0;
    request.wantedCcsid = md->CodedCharSetId;
    // The interval counts only together with MQGMO_WAIT; MQWI_UNLIMITED is the one negative value
    // allowed.
    if (request.wait && request.waitMs < 0 && request.waitMs != mqc::MQWI_UNLIMITED)
        return Fail(cc, reason, mqc::MQRC_WAIT_INTERVAL_ERROR);

    *dataLength = 0;
    // May block for the whole wait interval; no registry lock is held here.
    const LocalQueue::GetResult result =
        obj.queue->Get(request, *md, static_cast<char*>(buffer), length);
    *dataLength = result.dataLength;
    if (result.reason != mqc::MQRC_NO_MSG_AVAILABLE)
        gmo->ResolvedQName.set(obj.queue->Name());
    // The queue's completion code is passed on as it is, since a get can also end in a warning.
    Set(cc, reason, result.compCode, result.reason);
}

void QmRegistry::Close(MQHCONN hconn, MQHOBJ* hobj, MQLONG options, MQLONG* cc, MQLONG* reason) {
    std::lock_guard lock(mutex_);
    Connection* c = connection(hconn);
    if (!c)
        return Fail(cc, reason, mqc::MQRC_HCONN_ERROR);
    if (!hobj)
        return Fail(cc, reason, mqc::MQRC_HOBJ_ERROR);
    auto it = c->objects.find(*hobj);
    if (it == c->objects.end())
        return Fail(cc, reason, mqc::MQRC_HOBJ_ERROR);
    // Checked before the erase: a close with options it does not accept leaves the object open and
    // the handle usable.
    if (options != mqc::MQCO_NONE)
        return Fail(cc, reason, mqc::MQRC_OPTIONS_ERROR);
    c->objects.erase(it);
    *hobj = mqc::MQHO_UNUSABLE_HOBJ;
    Set(cc, reason, mqc::MQCC_OK, mqc::MQRC_NONE);
}

void QmRegistry::Disc(MQHCONN* hconn, MQLONG* cc, MQLONG* reason) {
    std::lock_guard lock(mutex_);
    // Refuses a handle of another thread too, so a connection can be ended only by the thread that
    // made it.
    if (!hconn || !connection(*hconn))
        return Fail(cc, reason, mqc::MQRC_HCONN_ERROR);
    connections_.erase(*hconn);  // open objects go with it
    // Must run before *hconn is overwritten. It frees the thread to connect again, also to another
    // queue manager.
    if (t_connection == *hconn)
        t_connection = 0;
    *hconn = mqc::MQHC_UNUSABLE_HCONN;
    Set(cc, reason, mqc::MQCC_OK, mqc::MQRC_NONE);
}
