#pragma once

#include <cstdint>

#include "metrics/LogLinearHistogram.h"

// Figures of the successful points' response times (microseconds) and the
// number of failed points, since the last Clear.
struct ResponseFigures {
    int64_t count = 0;
    int64_t failures = 0;
    int64_t minUs = 0;
    int64_t maxUs = 0;
    double meanUs = 0;
    double stddevUs = 0;  // population standard deviation
    // Mean absolute difference between consecutive successful points.
    double jitterUs = 0;
    int64_t p50Us = 0, p90Us = 0, p99Us = 0, p999Us = 0;
};

class ResponseStatistics {
  public:
    void Record(int64_t responseUs);
    void RecordFailure() { ++failures_; }
    void Clear();

    int64_t Count() const { return histogram_.Count(); }
    ResponseFigures Figures() const;
    const LogLinearHistogram& Histogram() const { return histogram_; }

  private:
    LogLinearHistogram histogram_;
    int64_t failures_ = 0;
    // Welford's running mean and sum of squared deviations.
    double mean_ = 0;
    double m2_ = 0;
    int64_t last_ = 0;
    double jitterSum_ = 0;
};
