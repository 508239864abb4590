#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "metrics/LogLinearHistogram.h"

// Quantiles of the values of a sliding window, kept in age buckets: the
// window is cut into `ageBuckets` slices of equal length, and a quantile is
// read from the slices not yet older than the window, so that it covers
// between (ageBuckets - 1) / ageBuckets of the window and all of it. Time is
// what the caller passes (microseconds of a monotonic clock).
class SlidingQuantiles {
  public:
    SlidingQuantiles(int64_t windowUs, int ageBuckets);

    void Record(int64_t value, int64_t nowUs);
    // False, with `out` left alone, when the window holds no value.
    bool ValuesAtQuantiles(std::span<const double> quantiles, std::span<int64_t> out,
                           int64_t nowUs) const;

    // The largest value kept apart from others (about 67 s in microseconds);
    // larger ones are counted as this one.
    static constexpr int64_t kHighest = int64_t{1} << 26;

  private:
    struct Slice {
        int64_t number = -1;  // which slice of time it holds
        std::unique_ptr<LogLinearHistogram> values;  // made on first use
    };
    int64_t SliceNumber(int64_t nowUs) const { return nowUs / sliceUs_; }

    int64_t sliceUs_;
    std::vector<Slice> slices_;
};
