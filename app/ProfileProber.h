#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QString>

class QEventLoop;
class QObject;

// What one probe found: its points and the figures of that probe alone.
struct ProbeResult {
    bool success = false;    // every point asked for succeeded in time
    double durationSeconds = 0;
    int points = 0;          // successful
    int failures = 0;
    QByteArray exposition;   // the kavelin_ figures of this probe
};

// Probes one profile for the exporter, on a thread of its own with an
// engine of its own: probes of one profile run one after another, those of
// different profiles side by side. The engine lives as long as the prober,
// so a profile that keeps its connection keeps it between probes (the
// profile is read again for every probe; a changed one connects anew).
class ProfileProber {
  public:
    using Done = std::function<void(const ProbeResult& result)>;

    ProfileProber(QString profile, QString version);
    // Waits for a probe under way; probes still queued are dropped.
    ~ProfileProber();
    ProfileProber(const ProfileProber&) = delete;
    ProfileProber& operator=(const ProfileProber&) = delete;

    // Queues a probe of `points` points that starts no point after
    // `timeoutMs`; `done` is called on the prober's thread. False when
    // kMaxWaiting probes wait already.
    bool Queue(int points, int timeoutMs, Done done);

    static constexpr int kMaxWaiting = 8;

  private:
    struct Job {
        int points = 1;
        int timeoutMs = 0;
        Done done;
    };
    void Drain();

    QString profile_;
    QString version_;
    std::mutex mutex_;
    std::deque<Job> jobs_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    QEventLoop* loop_ = nullptr;
    QObject* context_ = nullptr;
    // Set on the thread once its engine exists; used only there.
    std::function<ProbeResult(const Job&)> run_;
    bool draining_ = false;
};
