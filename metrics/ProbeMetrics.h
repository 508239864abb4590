#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "metrics/LogLinearHistogram.h"
#include "metrics/PointEvents.h"

// The Prometheus figures of every probe this process has measured, one
// series per label set, and their text exposition (format 0.0.4). Safe to use
// from several threads: the engine records, the HTTP server reads.
class ProbeMetrics {
  public:
    // Upper bounds of the fixed histogram buckets, in microseconds: the same
    // for every probe, so that a fleet's histograms aggregate.
    static constexpr std::array<int64_t, 18> kBucketBoundsUs = {
        100,    250,    500,    1000,    2500,    5000,    10000,    25000,    50000,
        100000, 250000, 500000, 1000000, 2500000, 5000000, 10000000, 25000000, 60000000};

    explicit ProbeMetrics(QString version);

    void RunStarted(const ProbeLabels& probe);
    void RunEnded(const ProbeLabels& probe);
    void Point(const PointEvent& point);
    void Failure(const FailureEvent& failure);
    void Notification(const NotificationEvent& notification);

    // Every series.
    QByteArray Exposition() const;
    // The series of one profile, for a push whose grouping key names the
    // profile: the pushed series then carry no profile label of their own.
    QByteArray ProfileExposition(const QString& profile) const;

    int64_t PointsTotal(const ProbeLabels& probe) const;

  private:
    struct Buckets {
        std::array<uint64_t, kBucketBoundsUs.size() + 1> counts{};  // the last one is +Inf
        int64_t sumUs = 0;
        uint64_t count = 0;
        void Add(int64_t us);
    };
    // Everything of a series but its histogram: small enough to copy.
    struct Figures {
        bool running = false;
        ServingLibrary library = ServingLibrary::Unknown;
        uint64_t points = 0;
        Buckets response;
        std::map<std::pair<QString, int32_t>, uint64_t> failures;  // stage, reason
        std::map<QString, uint64_t> notifications;                 // result
        std::map<QString, Buckets> pingRtt;                        // host
        std::map<QString, uint64_t> pingFailures;                  // host
        int64_t lastPointUtcMicros = -1;
    };
    struct Series {
        Figures figures;
        LogLinearHistogram quantiles;
    };

    Figures& At(const ProbeLabels& probe) { return series_[probe].figures; }
    QByteArray Render(const QString* onlyProfile) const;

    QString version_;
    mutable std::mutex mutex_;
    std::map<ProbeLabels, Series> series_;
};
