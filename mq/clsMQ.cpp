/*
 * Holds the one session object behind the facade and passes calls on to it. Choosing a connection
 * type destroys the current session and builds a new one with its own initial values, so the type
 * has to be written before the other settings. Without a session, a writing or MQ call creates a
 * server-bindings session on the spot, while a read is answered from a shared object and creates
 * nothing.
 */
#include "mq/clsMQ.h"

#include <new>

#include "mq/ReasonTable.h"
#include "mq/amqp/clsMQAmqp.h"
#include "mq/clsMQClient.h"
#include "mq/clsMQServer.h"
#include "settings/FixedText.h"

clsMQ::clsMQ() = default;
clsMQ::~clsMQ() = default;

int16_t clsMQ::Connectiontype() const {
    return connectiontype_;
}

// Writing the value already in force also replaces the session and loses its settings. The value
// is kept as given: 7 makes a server-bindings session, and Connectiontype then returns 7.
void clsMQ::setConnectiontype(int16_t value) {
    session_.reset();  // disconnects the old session
    try {
        if (value == 2)
            session_ = std::make_unique<clsMQClient>();
        else if (value == 3)
            session_ = std::make_unique<clsMQAmqp>();
        else
            session_ = std::make_unique<clsMQServer>();
        // Reached only once the new session exists, so the stored type does not name a session
        // that could not be made.
        connectiontype_ = value;
    } catch (const std::bad_alloc&) {
        // With no memory for the session the type falls back to 0, which matches what session()
        // creates at the next call that needs one.
        session_.reset();
        connectiontype_ = 0;
    }
}

// Callers write Connectiontype first; a facade used before that behaves as a
// server-bindings session, which is what Connectiontype 0 means.
IMQSession& clsMQ::session() {
    if (!session_)
        session_ = std::make_unique<clsMQServer>();
    return *session_;
}

// Reads before the first session see the initial values of a fresh one.
const IMQSession& clsMQ::session() const {
    if (session_)
        return *session_;
    // One instance serves all facades that have no session yet. It is const, so no setting can
    // reach it and show up in another facade.
    static const clsMQServer fresh;
    return fresh;
}

QString clsMQ::QueueManager() const {
    return session().QueueManager();
}
// This name, the connection name and the channel name go through TrimBlanks on their way to the
// session; the two queue names are handed over as they are.
void clsMQ::setQueueManager(const QString& value) {
    session().setQueueManager(TrimBlanks(value));
}
QString clsMQ::ConnectionName() const {
    return session().ConnectionName();
}
void clsMQ::setConnectionName(const QString& value) {
    session().setConnectionName(TrimBlanks(value));
}
QString clsMQ::ChannelName() const {
    return session().ChannelName();
}
void clsMQ::setChannelName(const QString& value) {
    session().setChannelName(TrimBlanks(value));
}
QString clsMQ::Queue() const {
    return session().Queue();
}
void clsMQ::setQueue(const QString& value) {
    session().setQueue(value);
}
QString clsMQ::ReplyQueue() const {
    return session().ReplyQueue();
}
void clsMQ::setReplyQueue(const QString& value) {
    session().setReplyQueue(value);
}
void clsMQ::setCodePage(int32_t value) {
    session().setCodePage(value);
}
void clsMQ::setWaitInterval(int32_t seconds) {
    session().setWaitInterval(seconds);
}
void clsMQ::setExpiryInterval(int32_t seconds) {
    session().setExpiryInterval(seconds);
}
int16_t clsMQ::Persistent() const {
    return session().Persistent();
}
void clsMQ::setPersistent(int16_t value) {
    session().setPersistent(value);
}
bool clsMQ::KeepConnection() const {
    return session().KeepConnection();
}
void clsMQ::setKeepConnection(bool value) {
    session().setKeepConnection(value);
}

// May connect as part of the put: the AMQP session does so when it is not connected, and a failed
// connect then comes back as the reason of the put.
int32_t clsMQ::PutMsg(const std::string& sStrToPut) {
    return session().PutMsg(sStrToPut);
}
int32_t clsMQ::GetMsg(std::string& sBuffer) {
    return session().GetMsg(sBuffer);
}
int32_t clsMQ::GetReason() const {
    return session().GetReason();
}
QString clsMQ::MessageLength() const {
    return session().MessageLength();
}

QString clsMQ::LibraryStatus() const {
    return session().LibraryStatus();
}
bool clsMQ::BuiltInQueueManager() const {
    return session().BuiltInQueueManager();
}
QString clsMQ::LastFault() const {
    return session().LastFault();
}
// Not const, unlike the other status calls, because taking the notices changes the session: the
// AMQP session empties its list, so each text is handed out once.
QStringList clsMQ::TakeNotices() {
    return session().TakeNotices();
}

// Needs no session, so a reason code can be named before any connection type has been chosen.
QString clsMQ::GetReasonDesc(int32_t lReasonCode) {
    return ReasonName(lReasonCode);
}
