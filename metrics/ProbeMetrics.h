#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "metrics/PointEvents.h"
#include "metrics/SlidingQuantiles.h"

// Upper bounds of the histogram buckets, in microseconds: log-linear from
// 10 us to 60 s, steps of 1/10 of the decade's first value from 1 to 2, 2/10
// from 2 to 5 and 5/10 from 5 to 10, so that no bucket is wider than 10 % of
// its lower bound. The same for every probe, so that a fleet's histograms
// aggregate; a profile's response limit is one more bound of its own.
namespace response_buckets {
constexpr int Count() {
    int n = 0;
    for (int64_t base = 10; base <= 10000000; base *= 10)
        for (int m = 10; m < 100 && base * m / 10 <= 60000000; m += m < 20 ? 1 : m < 50 ? 2 : 5)
            ++n;
    return n;
}
constexpr std::array<int64_t, Count()> Bounds() {
    std::array<int64_t, Count()> bounds{};
    size_t i = 0;
    for (int64_t base = 10; base <= 10000000; base *= 10)
        for (int m = 10; m < 100 && base * m / 10 <= 60000000; m += m < 20 ? 1 : m < 50 ? 2 : 5)
            bounds[i++] = base * m / 10;
    return bounds;
}
}  // namespace response_buckets

// The Prometheus figures of every probe this process has measured, one
// series per label set, and their text exposition (format 0.0.4). Safe to use
// from several threads: the engine records, the HTTP server reads.
class ProbeMetrics {
  public:
    static constexpr auto kBucketBoundsUs = response_buckets::Bounds();
    static constexpr int64_t kDefaultWindowSeconds = 600;
    static constexpr int kAgeBuckets = 5;
    // Microseconds of a monotonic clock.
    using Clock = std::function<int64_t()>;

    explicit ProbeMetrics(QString version, int64_t windowSeconds = kDefaultWindowSeconds,
                          Clock clock = {});

    void RunStarted(const RunEvent& run);
    void RunEnded(const RunEvent& run);
    void Point(const PointEvent& point);
    void Failure(const FailureEvent& failure);
    void Notification(const NotificationEvent& notification);

    // Every series.
    QByteArray Exposition() const;
    // The series of one profile, for a push whose grouping key names the
    // profile: the pushed series then carry no profile label of their own.
    QByteArray ProfileExposition(const QString& profile) const;

    int64_t PointsTotal(const ProbeLabels& probe) const;
    int64_t WindowSeconds() const { return windowUs_ / 1000000; }

  private:
    struct Buckets {
        std::array<uint64_t, kBucketBoundsUs.size() + 1> counts{};  // the last one is +Inf
        int64_t extraBoundUs = -1;  // the profile's limit, when it is not one of the bounds
        uint64_t atOrBelowExtra = 0;
        int64_t sumUs = 0;
        uint64_t count = 0;
        void Add(int64_t us);
    };
    struct FailureCount {
        uint64_t count = 0;
        QString reasonName;
    };
    // Everything of a series but its window: small enough to copy.
    struct Figures {
        bool running = false;
        uint64_t points = 0;
        uint64_t failedPoints = 0;
        uint64_t overLimit = 0;
        int64_t limitMs = -1;
        int lastSuccess = -1;  // unknown before the first point
        int64_t lastResponseUs = 0;
        Buckets response;
        std::map<std::pair<QString, int32_t>, FailureCount> failures;  // stage, reason
        std::map<QString, uint64_t> notifications;                      // result
        std::map<QString, Buckets> pingRtt;                             // host
        std::map<QString, uint64_t> pingFailures;                       // host
        int64_t lastPointUtcMicros = -1;
        bool hadRun = false;
        int64_t runStartUtcMicros = 0;
        int64_t runEndUtcMicros = 0;  // 0 while it runs
        uint64_t runPoints = 0;
        uint64_t runFailedPoints = 0;
    };
    struct Series {
        Figures figures;
        std::unique_ptr<SlidingQuantiles> window;
    };

    Series& At(const ProbeLabels& probe);
    QByteArray Render(const QString* onlyProfile) const;

    QString version_;
    int64_t windowUs_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::map<ProbeLabels, Series> series_;
    ServingLibrary library_ = ServingLibrary::Unknown;  // of the last connect
};
