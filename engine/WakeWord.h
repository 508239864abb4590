#pragma once

#include <atomic>
#include <cstdint>

// A word that a thread sleeps on until another one rings it (a Linux futex).
// Unlike std::atomic::wait it neither spins nor yields before it sleeps, and
// a sleep can have a time limit. The sleeper reads Value(), checks its
// condition, then sleeps on that value: a ring in between ends the sleep at
// once.
class WakeWord {
  public:
    uint32_t Value() const { return word_.load(); }
    // Sleeps while the word still holds `seen`, at most timeoutNs (negative:
    // no limit). May return early; the caller checks its condition again.
    void Sleep(uint32_t seen, int64_t timeoutNs = -1);
    // Changes the word and wakes every sleeper.
    void Ring();

  private:
    std::atomic<uint32_t> word_{0};
};
