#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Counts of non-negative integer values in fixed memory, with three
// significant digits: values below 2048 have buckets of width 1, and above
// that every power of two is split into 1024 buckets, so a bucket is never
// wider than 1/1024 of its lowest value. Recording is O(1); a percentile
// walks the buckets, never the values, so its cost does not grow with the
// number of values recorded.
class LogLinearHistogram {
  public:
    // Values above `highest` are counted in the bucket of `highest` (the exact
    // maximum is still kept).
    explicit LogLinearHistogram(int64_t highest = kDefaultHighest);

    void Record(int64_t value);
    void Clear();
    // Adds the counts of `other`, which must have the same `highest`.
    void Add(const LogLinearHistogram& other);

    int64_t Count() const { return count_; }
    int64_t Min() const { return count_ ? min_ : 0; }
    int64_t Max() const { return count_ ? max_ : 0; }

    // The value at quantile q (0..1): the value of rank ceil(q * count)
    // (at least 1) in ascending order, as the middle of its bucket and never
    // outside [Min(), Max()]; the first and the last rank give Min() and
    // Max() themselves. 0 when nothing was recorded.
    int64_t ValueAtQuantile(double q) const;
    // Several quantiles in one walk; `quantiles` ascending, `out` as long.
    void ValuesAtQuantiles(std::span<const double> quantiles, std::span<int64_t> out) const;

    // Bucket arithmetic, exposed for tests.
    static int BucketIndex(int64_t value);
    static int64_t BucketLowest(int index);
    static int64_t BucketWidth(int index);

    static constexpr int64_t kDefaultHighest = int64_t{1} << 36;

  private:
    int64_t BucketValue(int index) const;

    std::vector<uint64_t> counts_;
    int64_t highest_;
    int64_t count_ = 0;
    int64_t min_ = 0;
    int64_t max_ = 0;
    int maxIndex_ = -1;  // highest index holding a count
};
