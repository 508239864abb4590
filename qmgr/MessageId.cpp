#include "qmgr/MessageId.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {

// getpid is a system call in every put otherwise; a forked child takes its own.
std::atomic<uint32_t> cachedPid{0};

void TakeChildPid() {
    cachedPid.store(static_cast<uint32_t>(getpid()), std::memory_order_relaxed);
}

uint32_t ProcessId() {
    static const bool registered = [] {
        TakeChildPid();
        pthread_atfork(nullptr, nullptr, TakeChildPid);
        return true;
    }();
    (void)registered;
    return cachedPid.load(std::memory_order_relaxed);
}

}  // namespace

MQBYTE24 NewMessageId() {
    static const uint64_t processStamp = [] {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const uint64_t micros = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now).count());
        return (micros << 20) ^ static_cast<uint64_t>(getpid());
    }();
    static std::atomic<uint64_t> counter{0};
    const uint64_t n = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint32_t pid = ProcessId();

    MQBYTE24 id;
    std::memcpy(id.bytes, "KVQM", 4);
    std::memcpy(id.bytes + 4, &pid, 4);
    std::memcpy(id.bytes + 8, &processStamp, 8);
    std::memcpy(id.bytes + 16, &n, 8);
    return id;
}
