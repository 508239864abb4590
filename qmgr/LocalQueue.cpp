/*
 * Holds messages in memory in arrival order and hands them to getters that may select by message
 * or correlation identifier and may wait. Put checks and completes a message before taking the
 * lock, appends it and wakes the waiters; Get searches, sleeps on arrived_ if asked to, then
 * copies the message out and removes it. One mutex guards the messages and the waiter count.
 * Expired messages have no timer: they are dropped when Depth, a full queue or a search comes
 * across them.
 */
#include "qmgr/LocalQueue.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "qmgr/CodePages.h"
#include "qmgr/MessageId.h"

namespace {

constexpr MQLONG kQueueManagerCcsid = 1208;  // texts reach the MQI as UTF-8
constexpr MQLONG kApplTypeUnix = 6;

void StampPutTime(MQMD& md) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    // Milliseconds within the second, cut to hundredths: 567 gives 56.
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000 / 10;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char date[32];
    char time[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d", (tm.tm_year + 1900) % 10000, tm.tm_mon + 1,
                  tm.tm_mday);
    std::snprintf(time, sizeof time, "%02d%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(hundredths));
    md.PutDate.set(std::string_view(date, 8));
    md.PutTime.set(std::string_view(time, 8));
}

}  // namespace

LocalQueue::LocalQueue(std::string name, const LocalQueueDefinition& def)
    : name_(std::move(name)), def_(def) {}

std::size_t LocalQueue::Depth() {
    std::lock_guard lock(mutex_);
    dropExpired(QueuedMessage::Clock::now());
    return messages_.size();
}

// Returns true once at least n Gets are blocked, or false at the time-out. Get announces itself
// under the same mutex that its wait releases, so a caller that sees the count can put a message
// without the waiter missing it.
bool LocalQueue::AwaitWaiters(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return waitersChanged_.wait_for(lock, timeout, [&] { return waiters_ >= n; });
}

// Needs mutex_ held, and invalidates iterators into messages_.
void LocalQueue::dropExpired(QueuedMessage::Clock::time_point now) {
    std::erase_if(messages_, [now](const QueuedMessage& m) { return m.expiredAt(now); });
}

MQLONG LocalQueue::Put(MQMD& md, const char* data, MQLONG length) {
    if (md.Persistence < mqc::MQPER_NOT_PERSISTENT ||
        md.Persistence > mqc::MQPER_PERSISTENCE_AS_Q_DEF)
        return mqc::MQRC_PERSISTENCE_ERROR;
    // Zero and negative lifetimes are refused, except the special value for unlimited.
    if (md.Expiry <= 0 && md.Expiry != mqc::MQEI_UNLIMITED)
        return mqc::MQRC_EXPIRY_ERROR;
    if (length > def_.maxMsgLength)
        return mqc::MQRC_MSG_TOO_BIG_FOR_Q;

    QueuedMessage m;
    const auto now = QueuedMessage::Clock::now();
    if (md.Expiry != mqc::MQEI_UNLIMITED) {
        m.expires = true;
        // Expiry counts tenths of a second: 50 becomes 5000 ms. Widening to 64 bits first keeps
        // the product from overflowing.
        m.expiresAt = now + std::chrono::milliseconds(int64_t{md.Expiry} * 100);
    }
    // The new identifier and the put time go into the caller's descriptor, so the caller learns
    // them; the defaults resolved after the copy below change only the stored message.
    if (md.MsgId.allZero())
        md.MsgId = NewMessageId();
    StampPutTime(md);
    md.PutApplType = kApplTypeUnix;
    m.descriptor = md;
    // The queues have no persistence default of their own: non-persistent.
    if (m.descriptor.Persistence == mqc::MQPER_PERSISTENCE_AS_Q_DEF)
        m.descriptor.Persistence = mqc::MQPER_NOT_PERSISTENT;
    if (m.descriptor.CodedCharSetId == mqc::MQCCSI_Q_MGR)
        m.descriptor.CodedCharSetId = kQueueManagerCcsid;
    if (length > 0) m.data.assign(data, static_cast<std::size_t>(length));

    {
        std::lock_guard lock(mutex_);
        // Expired messages must not make the queue look full, but the sweep over all of them is
        // only paid for when the limit is reached.
        if (messages_.size() >= static_cast<std::size_t>(def_.maxDepth)) {
            dropExpired(now);
            if (messages_.size() >= static_cast<std::size_t>(def_.maxDepth))
                return mqc::MQRC_Q_FULL;
        }
        messages_.push_back(std::move(m));
    }
    // Gets wait for different identifiers, so every waiter has to look.
    arrived_.notify_all();
    return mqc::MQRC_NONE;
}

// Returns the oldest live match, or end(). An all-zero identifier in the request matches anything,
// and when both are given both must match. Erases the expired messages it passes, so mutex_ must
// be held and earlier iterators are void.
std::deque<QueuedMessage>::iterator LocalQueue::find(const GetRequest& request,
                                                     QueuedMessage::Clock::time_point now) {
    const bool anyMsgId = request.msgId.allZero();
    const bool anyCorrelId = request.correlId.allZero();
    for (auto it = messages_.begin(); it != messages_.end();) {
        if (it->expiredAt(now)) {
            it = messages_.erase(it);
            continue;
        }
        if ((anyMsgId || it->descriptor.MsgId == request.msgId) &&
            (anyCorrelId || it->descriptor.CorrelId == request.correlId))
            return it;
        ++it;
    }
    return messages_.end();
}

LocalQueue::GetResult LocalQueue::Get(const GetRequest& request, MQMD& md, char* buffer,
                                      MQLONG bufferLength) {
    GetResult result;
    std::unique_lock lock(mutex_);
    const auto start = QueuedMessage::Clock::now();
    const bool unlimited = request.wait && request.waitMs == mqc::MQWI_UNLIMITED;
    // Fixed once, so wake-ups for messages that match other requests do not extend the wait.
    const auto deadline =
        start + std::chrono::milliseconds(request.wait && !unlimited ? request.waitMs : 0);

    auto it = find(request, start);
    while (it == messages_.end() && request.wait) {
        ++waiters_;
        waitersChanged_.notify_all();
        bool timedOut = false;
        if (unlimited)
            arrived_.wait(lock);
        else
            timedOut = arrived_.wait_until(lock, deadline) == std::cv_status::timeout;
        --waiters_;
        // Search afresh after each wait: other threads may have changed the deque meanwhile, which
        // voids the old iterator. Searching even after a time-out still finds a message that
        // arrived right at the deadline.
        it = find(request, QueuedMessage::Clock::now());
        if (timedOut)
            break;
    }
    if (it == messages_.end()) {
        result.compCode = mqc::MQCC_FAILED;
        result.reason = mqc::MQRC_NO_MSG_AVAILABLE;
        return result;
    }

    QueuedMessage& m = *it;
    const auto now = QueuedMessage::Clock::now();
    const auto size = static_cast<MQLONG>(m.data.size());
    const MQLONG copied = std::min(size, bufferLength);
    if (copied > 0)
        std::copy_n(m.data.data(), copied, buffer);
    // The full length is reported even when less was copied, so a caller can see how large a
    // buffer is needed.
    result.dataLength = size;
    md = m.descriptor;
    if (m.expires) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m.expiresAt - now);
        // Hands back the remaining lifetime, rounded up to tenths of a second: 4901 ms gives 50.
        // The minimum of 1 keeps a message that is just running out from showing zero or a
        // negative value.
        md.Expiry = std::max<MQLONG>(1, static_cast<MQLONG>((left.count() + 99) / 100));
    }
    if (size > bufferLength && !request.acceptTruncated) {
        result.compCode = mqc::MQCC_WARNING;
        result.reason = mqc::MQRC_TRUNCATED_MSG_FAILED;
        return result;  // the message stays
    }
    if (size > bufferLength) {
        result.compCode = mqc::MQCC_WARNING;
        result.reason = mqc::MQRC_TRUNCATED_MSG_ACCEPTED;
    }
    // Only the label in the caller's descriptor changes, never the bytes. From 1208 to 819, a
    // string "ABC" is relabelled, while one containing byte 0xC3 gives MQRC_NOT_CONVERTED. The
    // check covers the whole message, not just the copied part, and an earlier truncation warning
    // is kept.
    if (request.convert && request.wantedCcsid != mqc::MQCCSI_Q_MGR &&
        request.wantedCcsid != m.descriptor.CodedCharSetId) {
        const bool text = m.descriptor.Format.equals(mqc::MQFMT_STRING);
        if (text && SameTextIn(m.descriptor.CodedCharSetId, request.wantedCcsid, m.data)) {
            md.CodedCharSetId = request.wantedCcsid;
        } else if (result.reason == mqc::MQRC_NONE) {
            // No conversion tables here: the data comes as it was put.
            result.compCode = mqc::MQCC_WARNING;
            result.reason = mqc::MQRC_NOT_CONVERTED;
        }
    }
    // Comes last because m refers into the deque until here.
    messages_.erase(it);
    return result;
}
