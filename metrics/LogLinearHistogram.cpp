#include "metrics/LogLinearHistogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// 2^kHalfBits buckets per power of two above the linear range of 2 * 2^kHalfBits.
constexpr int kHalfBits = 10;
constexpr int64_t kHalf = int64_t{1} << kHalfBits;

// How far a value is shifted right to land in its bucket.
int Shift(int64_t value) {
    const int log2 = 63 - std::countl_zero(static_cast<uint64_t>(value | 1));
    return std::max(0, log2 - kHalfBits);
}

// ceil(q * count), at least 1; a product that is a whole number but for the
// rounding of q (0.99 * 1000 gives 990.0000000000001) counts as that number.
uint64_t Rank(double q, int64_t count) {
    const double x = std::clamp(q, 0.0, 1.0) * static_cast<double>(count);
    const double whole = std::round(x);
    const double rank = std::fabs(x - whole) <= 1e-9 * std::max(1.0, x) ? whole : std::ceil(x);
    return std::max<uint64_t>(1, static_cast<uint64_t>(rank));
}

}  // namespace

LogLinearHistogram::LogLinearHistogram(int64_t highest) : highest_(std::max<int64_t>(highest, 1)) {
    counts_.assign(static_cast<size_t>(BucketIndex(highest_)) + 1, 0);
}

int LogLinearHistogram::BucketIndex(int64_t value) {
    if (value < 0)
        value = 0;
    const int s = Shift(value);
    return static_cast<int>(kHalf * s + (value >> s));
}

int64_t LogLinearHistogram::BucketLowest(int index) {
    if (index < 2 * kHalf)
        return index;
    const int s = (index >> kHalfBits) - 1;
    return (index - kHalf * s) << s;
}

int64_t LogLinearHistogram::BucketWidth(int index) {
    if (index < 2 * kHalf)
        return 1;
    return int64_t{1} << ((index >> kHalfBits) - 1);
}

void LogLinearHistogram::Record(int64_t value) {
    if (value < 0)
        value = 0;
    const int index = BucketIndex(std::min(value, highest_));
    ++counts_[static_cast<size_t>(index)];
    if (count_ == 0) {
        min_ = max_ = value;
    } else {
        min_ = std::min(min_, value);
        max_ = std::max(max_, value);
    }
    ++count_;
    maxIndex_ = std::max(maxIndex_, index);
}

void LogLinearHistogram::Clear() {
    if (maxIndex_ >= 0)
        std::fill(counts_.begin(), counts_.begin() + maxIndex_ + 1, 0);
    count_ = 0;
    min_ = max_ = 0;
    maxIndex_ = -1;
}

void LogLinearHistogram::Add(const LogLinearHistogram& other) {
    if (other.count_ == 0)
        return;
    for (int i = 0; i <= other.maxIndex_; ++i)
        counts_[static_cast<size_t>(i)] += other.counts_[static_cast<size_t>(i)];
    min_ = count_ ? std::min(min_, other.min_) : other.min_;
    max_ = count_ ? std::max(max_, other.max_) : other.max_;
    count_ += other.count_;
    maxIndex_ = std::max(maxIndex_, other.maxIndex_);
}

int64_t LogLinearHistogram::BucketValue(int index) const {
    // The middle of the bucket halves the worst error; the exact extremes
    // keep a bucket that holds them from reaching beyond them.
    const int64_t middle = BucketLowest(index) + (BucketWidth(index) - 1) / 2;
    return std::clamp(middle, min_, max_);
}

void LogLinearHistogram::ValuesAtQuantiles(std::span<const double> quantiles,
                                           std::span<int64_t> out) const {
    size_t next = 0;
    uint64_t seen = 0;
    int index = 0;
    for (; next < quantiles.size() && count_ > 0; ++next) {
        const uint64_t rank = Rank(quantiles[next], count_);
        // The extremes are known exactly.
        if (rank >= static_cast<uint64_t>(count_)) {
            out[next] = max_;
            continue;
        }
        if (rank == 1) {
            out[next] = min_;
            continue;
        }
        while (index <= maxIndex_ && seen + counts_[static_cast<size_t>(index)] < rank) {
            seen += counts_[static_cast<size_t>(index)];
            ++index;
        }
        out[next] = BucketValue(std::min(index, maxIndex_));
    }
    for (; next < quantiles.size(); ++next)
        out[next] = 0;
}

int64_t LogLinearHistogram::ValueAtQuantile(double q) const {
    int64_t value = 0;
    ValuesAtQuantiles(std::span<const double>(&q, 1), std::span<int64_t>(&value, 1));
    return value;
}
