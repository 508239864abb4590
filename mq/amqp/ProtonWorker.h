#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct pn_connection_t;
struct pn_event_t;
struct pn_proactor_t;
struct pn_transport_t;

// A thread of its own that runs Proton's proactor for a connection's whole
// life, so that heartbeats and the broker's words are answered also between
// two calls. Each batch of events goes to the handler with the lock held; the
// waiting calls are woken after the batch. The calls hand over their work
// under the same lock and wait, up to a deadline, for what they need.
class ProtonWorker {
  public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void(pn_event_t*)>;

    explicit ProtonWorker(Handler handler);
    ~ProtonWorker();
    ProtonWorker(const ProtonWorker&) = delete;
    ProtonWorker& operator=(const ProtonWorker&) = delete;

    // A fresh proactor; false when Proton could not make one.
    bool Create();
    // Hands the connection to the proactor and starts the thread. The caller
    // holds the lock, so the first events wait until it waits itself.
    void Connect(pn_connection_t* connection, pn_transport_t* transport, const std::string& host,
                 const std::string& port);
    bool Running() const { return thread_.joinable(); }
    // Ends the thread and frees the proactor, and with it any connection,
    // without a word to the broker. Not with the lock held.
    void Stop();

    std::unique_lock<std::mutex> Lock() const { return std::unique_lock(mutex_); }
    template <class Ready>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, Ready ready) {
        return changed_.wait_until(lock, deadline, ready);
    }

  private:
    void Run();

    Handler handler_;
    pn_proactor_t* proactor_ = nullptr;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
};
