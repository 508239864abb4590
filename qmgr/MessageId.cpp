/*
 * Builds a 24-byte identifier from four parts at fixed offsets: prefix at 0, process id at 4,
 * start stamp at 8, counter at 16. Stamp and counter are shared by all threads; the atomic counter
 * gives each call its own number without a lock.
 */
#include "qmgr/MessageId.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <unistd.h>

MQBYTE24 NewMessageId() {
    static const uint64_t processStamp = [] {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const uint64_t micros = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now).count());
        return (micros << 20) ^ static_cast<uint64_t>(getpid());
    }();
    static std::atomic<uint64_t> counter{0};
    const uint64_t n = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    // Read on each call: a forked child inherits stamp and counter, and only this part tells its
    // identifiers from the parent's.
    const uint32_t pid = static_cast<uint32_t>(getpid());

    MQBYTE24 id;
    std::memcpy(id.bytes, "KVQM", 4);
    std::memcpy(id.bytes + 4, &pid, 4);
    std::memcpy(id.bytes + 8, &processStamp, 8);
    std::memcpy(id.bytes + 16, &n, 8);
    return id;
}
