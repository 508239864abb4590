/*
 * Keeps running figures of response times, so that a summary can be drawn at any moment without
 * storing the single values in this class.
 */
#include "metrics/ResponseStatistics.h"

#include <cmath>
#include <cstdlib>

// The jitter needs the previous last_, and the mean needs the count that already includes this
// value. After 100 and 300 the mean is 200, m2_ is 20000, the standard deviation is 100 and the
// jitter is 200.
void ResponseStatistics::Record(int64_t responseUs) {
    if (histogram_.Count() > 0)
        jitterSum_ += static_cast<double>(std::llabs(responseUs - last_));
    last_ = responseUs;
    histogram_.Record(responseUs);
    const double x = static_cast<double>(responseUs);
    const double delta = x - mean_;
    mean_ += delta / static_cast<double>(histogram_.Count());
    m2_ += delta * (x - mean_);
}

void ResponseStatistics::Clear() {
    histogram_.Clear();
    failures_ = 0;
    mean_ = m2_ = jitterSum_ = 0;
    last_ = 0;
}

ResponseFigures ResponseStatistics::Figures() const {
    ResponseFigures f;
    f.count = histogram_.Count();
    f.failures = failures_;
    if (f.count == 0)
        return f;
    f.minUs = histogram_.Min();
    f.maxUs = histogram_.Max();
    f.meanUs = mean_;
    f.stddevUs = std::sqrt(m2_ / static_cast<double>(f.count));
    if (f.count > 1)
        f.jitterUs = jitterSum_ / static_cast<double>(f.count - 1);
    constexpr double kQuantiles[] = {0.5, 0.9, 0.99, 0.999};
    int64_t values[4] = {};
    histogram_.ValuesAtQuantiles(kQuantiles, values);
    f.p50Us = values[0];
    f.p90Us = values[1];
    f.p99Us = values[2];
    f.p999Us = values[3];
    return f;
}
