/*
 * Sleeps and wakes through the futex system call, where the kernel compares the word with `seen`
 * before it suspends the thread, so a ring after Value() was read is not lost.
 */
#include "engine/WakeWord.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

void WakeWord::Sleep(uint32_t seen, int64_t timeoutNs) {
    timespec limit{};
    if (timeoutNs >= 0) {
        limit.tv_sec = static_cast<time_t>(timeoutNs / 1000000000);
        // The nanoseconds must stay below one second: 1500000000 becomes 1 s and 500000000 ns.
        limit.tv_nsec = static_cast<long>(timeoutNs % 1000000000);
    }
    // A relative limit; EINTR, EAGAIN (rung meanwhile) and ETIMEDOUT all
    // come back to the caller's check.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, seen,
            timeoutNs >= 0 ? &limit : nullptr, nullptr, 0);
}

void WakeWord::Ring() {
    // The word changes before the wake, or a woken thread could find the old value and sleep
    // again.
    word_.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}
