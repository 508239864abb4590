/*
 * Keeps values in a ring of histograms, one per slice of time, and answers quantiles from those
 * still inside the window. Nothing expires by timer: Record empties a slot when a newer slice
 * takes it over, and ValuesAtQuantiles skips outdated slots by their numbers.
 */
#include "metrics/SlidingQuantiles.h"

#include <algorithm>

SlidingQuantiles::SlidingQuantiles(int64_t windowUs, int ageBuckets)
    : sliceUs_(std::max<int64_t>(1, windowUs / std::max(1, ageBuckets))),
      slices_(static_cast<size_t>(std::max(1, ageBuckets))) {}

void SlidingQuantiles::Record(int64_t value, int64_t nowUs) {
    const int64_t number = SliceNumber(nowUs);
    Slice& slice = slices_[static_cast<size_t>(number % static_cast<int64_t>(slices_.size()))];
    if (!slice.values)
        slice.values = std::make_unique<LogLinearHistogram>(kHighest);
    if (slice.number != number) {
        slice.values->Clear();
        slice.number = number;
    }
    slice.values->Record(value);
}

bool SlidingQuantiles::ValuesAtQuantiles(std::span<const double> quantiles,
                                         std::span<int64_t> out, int64_t nowUs) const {
    const int64_t newest = SliceNumber(nowUs);
    // With a 600 s window in 5 slices of 120 s, a call at 650 s has newest 5 and oldest 1, so it
    // covers 120 s to 650 s.
    const int64_t oldest = newest - static_cast<int64_t>(slices_.size()) + 1;
    const LogLinearHistogram* only = nullptr;
    int live = 0;
    for (const Slice& s : slices_) {
        if (s.values && s.number >= oldest && s.number <= newest && s.values->Count() > 0) {
            only = s.values.get();
            ++live;
        }
    }
    if (live == 0)
        return false;
    // A single filled slice can be read directly, which saves building a merged histogram.
    if (live == 1) {
        only->ValuesAtQuantiles(quantiles, out);
        return true;
    }
    LogLinearHistogram merged(kHighest);
    for (const Slice& s : slices_) {
        if (s.values && s.number >= oldest && s.number <= newest)
            merged.Add(*s.values);
    }
    merged.ValuesAtQuantiles(quantiles, out);
    return true;
}
