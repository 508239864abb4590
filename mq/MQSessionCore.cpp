/*
 * Carries out put and get over the MQI entry points that MQLibrary has bound. Connect lets the
 * derived class make the connection, then opens the send queue and the reply queue; connected_
 * becomes true only when both opens succeed. PutMsg and GetMsg connect on demand and share
 * messageId_: the put stores the id, the get asks for the message carrying it. Both disconnect
 * afterwards when the connection is not to be kept or the reason shows it lost.
 */
#include "mq/MQSessionCore.h"

#include <algorithm>
#include <cstring>

#include <QByteArray>

#include "settings/FixedText.h"

namespace {

// UTF-8 bytes of a text cut to at most max bytes without splitting a character.
QByteArray Utf8Cut(const QString& text, qsizetype max) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= max)
        return bytes;
    qsizetype n = max;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back until the first
    // dropped byte starts one. With max 48, 47 ASCII letters and a two-byte character make 49
    // bytes: bytes[48] is a continuation, n becomes 47 and the whole character goes.
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n;
    bytes.truncate(n);
    return bytes;
}

// Reasons after which the connection is gone for good: the queue manager
// ended or restarted, or the channel broke.
bool ConnectionLost(MQLONG reason) {
    switch (reason) {
        case mqc::MQRC_CONNECTION_BROKEN:
        case mqc::MQRC_HCONN_ERROR:
        case mqc::MQRC_Q_MGR_NOT_AVAILABLE:
        case mqc::MQRC_Q_MGR_QUIESCING:
        case mqc::MQRC_Q_MGR_STOPPING:
        case mqc::MQRC_CONNECTION_QUIESCING:
        case mqc::MQRC_CONNECTION_STOPPING:
            return true;
        default:
            return false;
    }
}

}  // namespace

MQSessionCore::MQSessionCore(MQLibraryKind kind) : kind_(kind) {
    // Until the first put the id is all blanks, so a get made before it looks for that id. An id
    // of zero bytes would match any message.
    std::memset(messageId_.bytes, ' ', sizeof messageId_.bytes);
}

MQSessionCore::~MQSessionCore() {
    // A virtual call in a destructor runs this class's own version. It does nothing unless
    // connected_ is set.
    Disconnect();
}

void MQSessionCore::setQueueManager(const QString& value) {
    queueManager_ = TrimBlanks(value);
}

void MQSessionCore::setCodePage(int32_t value) {
    // Zero and negative values are ignored, and the earlier code page stays.
    if (value > 0)
        codePage_ = value;
}

// The bound is tested before multiplying, because the product could overflow: 2147483 seconds
// become 2147483000 ms, while 2147484 would no longer fit and give INT32_MAX.
void MQSessionCore::setWaitInterval(int32_t seconds) {
    // Longer than MQLONG milliseconds can hold means "as long as possible".
    if (seconds <= 0)
        waitInterval_ = 0;
    else if (seconds > INT32_MAX / 1000)
        waitInterval_ = INT32_MAX;
    else
        waitInterval_ = seconds * 1000;
}

// The MQI counts expiry in tenths of a second, so 30 seconds are stored as 300. Zero or less means
// the message does not expire.
void MQSessionCore::setExpiryInterval(int32_t seconds) {
    if (seconds <= 0)
        expiry_ = mqc::MQEI_UNLIMITED;
    else if (seconds > INT32_MAX / 10)
        expiry_ = INT32_MAX;
    else
        expiry_ = seconds * 10;
}

void MQSessionCore::queueManagerName(char (&name)[49]) const {
    // At most 48 of the 49 bytes are copied over, so a terminating zero always remains.
    std::memset(name, 0, sizeof name);
    const QByteArray bytes = Utf8Cut(queueManager_, 48);
    std::memcpy(name, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

const MQLibrary* MQSessionCore::library() {
    // The library is looked up at first use, so creating a session loads nothing. MQLibrary keeps
    // one object per kind for the whole process, so a failed load is not tried again and gives the
    // same fault at each connect.
    if (!library_)
        library_ = &MQLibrary::Get(kind_);
    if (!library_->Ok()) {
        lastFault_ = QString::fromStdString(library_->Fault());
        return nullptr;
    }
    return library_;
}

QString MQSessionCore::LibraryStatus() const {
    return library_ ? QString::fromStdString(library_->Status()) : QString();
}

bool MQSessionCore::BuiltInQueueManager() const {
    return library_ && library_->BuiltIn();
}

MQLONG MQSessionCore::openQueue(const MQLibrary::EntryPoints& api, const QString& name,
                                MQLONG options, MQHOBJ& hobj) {
    MQOD od = MQOD::Default();
    const QByteArray bytes = Utf8Cut(name, 48);
    od.ObjectName.set(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    MQLONG cc = mqc::MQCC_OK;
    MQLONG reason = mqc::MQRC_NONE;
    api.MQOPEN(hconn_, &od, options, &hobj, &cc, &reason);
    return reason;
}

// A connect that fails half way gives back what it got, so that no handle or
// connection leaks. A handle that MQCONN reported as already connected
// belongs to an earlier connection of this thread and is left alone.
void MQSessionCore::releaseAfterFailedConnect(const MQLibrary::EntryPoints& api,
                                              MQLONG connReason) {
    // The reply queue is opened last, so when an open is refused only the sender handle can need
    // closing. It is closed first, while hconn_ is still valid.
    MQLONG cc = mqc::MQCC_OK;
    MQLONG reason = mqc::MQRC_NONE;
    if (senderHandle_ != 0 && senderHandle_ != mqc::MQHO_UNUSABLE_HOBJ)
        api.MQCLOSE(hconn_, &senderHandle_, mqc::MQCO_NONE, &cc, &reason);
    if (hconn_ != 0 && hconn_ != mqc::MQHC_UNUSABLE_HCONN &&
        connReason != mqc::MQRC_ALREADY_CONNECTED)
        api.MQDISC(&hconn_, &cc, &reason);
    senderHandle_ = 0;
    receiverHandle_ = 0;
    hconn_ = 0;
}

int32_t MQSessionCore::Connect() {
    if (connected_)
        return mqc::MQRC_NONE;
    const MQLibrary* lib = library();
    if (!lib) {
        reason_ = kLibraryFault;
        return reason_;
    }
    lastFault_.clear();
    const MQLibrary::EntryPoints& api = lib->Api();

    hconn_ = 0;
    senderHandle_ = 0;
    receiverHandle_ = 0;
    // The derived class decides through proceed whether the queues are opened, so a reason other
    // than MQRC_NONE need not end the connect there.
    bool proceed = false;
    // Kept apart from reason, which the opens overwrite: releaseAfterFailedConnect must still know
    // whether MQCONN reported an existing connection.
    const MQLONG connReason = connectQueueManager(api, proceed);
    MQLONG reason = connReason;
    if (proceed) {
        reason = openQueue(api, queue_, mqc::MQOO_OUTPUT, senderHandle_);
        if (reason == mqc::MQRC_NONE)
            reason = openQueue(api, replyQueue_, mqc::MQOO_INPUT_SHARED, receiverHandle_);
    }
    connected_ = reason == mqc::MQRC_NONE;
    if (!connected_)
        releaseAfterFailedConnect(api, connReason);
    reason_ = reason;
    return reason;
}

int32_t MQSessionCore::Disconnect() {
    if (!connected_)
        return mqc::MQRC_NONE;
    // library_ is set here, because connected_ becomes true only after library() has succeeded.
    const MQLibrary::EntryPoints& api = library_->Api();
    MQLONG cc = mqc::MQCC_OK;
    MQLONG reason = mqc::MQRC_NONE;
    api.MQCLOSE(hconn_, &senderHandle_, mqc::MQCO_NONE, &cc, &reason);
    api.MQCLOSE(hconn_, &receiverHandle_, mqc::MQCO_NONE, &cc, &reason);
    // Failed closes are not reported and do not stop the disconnect; the result is that of MQDISC.
    // The session counts as disconnected whatever that result is.
    reason = mqc::MQRC_NONE;
    api.MQDISC(&hconn_, &cc, &reason);
    connected_ = false;
    reason_ = reason;
    return reason;
}

int32_t MQSessionCore::PutMsg(const std::string& sStrToPut) {
    if (!connected_ && Connect() != mqc::MQRC_NONE)
        return reason_;

    MQMD md = MQMD::Default();
    md.Format.set(mqc::MQFMT_STRING);
    md.Persistence = persistence_;
    md.Expiry = expiry_;
    MQPMO pmo = MQPMO::Default();
    MQLONG cc = mqc::MQCC_OK;
    MQLONG reason = mqc::MQRC_NONE;
    library_->Api().MQPUT(hconn_, senderHandle_, &md, &pmo, static_cast<MQLONG>(sStrToPut.size()),
                          const_cast<char*>(sStrToPut.data()), &cc, &reason);
    // MQPUT hands the message id back in md. It outlives a disconnect, so the following GetMsg can
    // ask for it over a new connection.
    messageId_ = md.MsgId;

    // A lost connection is given up, so that the next put connects again
    // instead of failing for the rest of a long run.
    if (connected_ && (!keepConnection_ || ConnectionLost(reason)))
        Disconnect();
    // Set after Disconnect, which puts its own result into reason_.
    reason_ = reason;
    return reason;
}

int32_t MQSessionCore::GetMsg(std::string& sBuffer) {
    if (!connected_ && Connect() != mqc::MQRC_NONE)
        return reason_;

    MQGMO gmo = MQGMO::Default();
    // The get waits only for a positive interval. Conversion is requested in both cases, to the
    // code page and encoding set in md below.
    gmo.Options = waitInterval_ > 0 ? mqc::MQGMO_WAIT + mqc::MQGMO_CONVERT : mqc::MQGMO_CONVERT;
    gmo.WaitInterval = waitInterval_;
    MQMD md = MQMD::Default();
    md.MsgId = messageId_;
    md.CodedCharSetId = codePage_;
    md.Encoding = mqc::MQENC_NATIVE;
    MQLONG dataLength = 0;
    MQLONG cc = mqc::MQCC_OK;
    MQLONG reason = mqc::MQRC_NONE;
    // The caller must size sBuffer before each call: its current size is the most MQGET may write.
    library_->Api().MQGET(hconn_, receiverHandle_, &md, &gmo, static_cast<MQLONG>(sBuffer.size()),
                          sBuffer.data(), &dataLength, &cc, &reason);
    // dataLength is the length of the whole message, so the buffer is shrunk but never grown. In a
    // buffer of 100 bytes, a message of 40 leaves 40; one of 300 leaves 100, with messageLength_
    // at 300.
    const auto kept = static_cast<std::size_t>(std::max<MQLONG>(dataLength, 0));
    if (kept < sBuffer.size())
        sBuffer.resize(kept);
    messageLength_ = dataLength;

    if (connected_ && (!keepConnection_ || ConnectionLost(reason)))
        Disconnect();
    reason_ = reason;
    return reason;
}
