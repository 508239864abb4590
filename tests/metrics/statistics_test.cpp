// The log-linear histogram against exact percentiles, and the statistics
// built on it.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "metrics/LogLinearHistogram.h"
#include "metrics/ResponseStatistics.h"

namespace {

// Quantiles as parts per million, so that the exact rank needs no floating point.
constexpr int64_t kQuantilesPpm[] = {0, 1000, 250000, 500000, 900000, 990000, 999000, 1000000};

// The value of rank ceil(q * n) (at least 1) in ascending order.
int64_t ExactQuantile(const std::vector<int64_t>& sorted, int64_t ppm) {
    // The vector must be sorted and not empty, and ppm at most 1000000, which keeps the rank
    // within n.
    const auto n = static_cast<int64_t>(sorted.size());
    // Adding 999999 before the division rounds up: for 10 values and 250000 ppm, 3499999 / 1000000
    // gives rank 3. A ppm of 0 gives rank 0, which is raised to 1, the smallest value.
    const int64_t rank = std::max<int64_t>(1, (ppm * n + 999999) / 1000000);
    return sorted[static_cast<size_t>(rank - 1)];
}

// The name appears in failure messages to tell which series went wrong.
struct Distribution {
    std::string name;
    std::vector<int64_t> values;
};

std::vector<Distribution> Distributions() {
    // The fixed seed repeats the same series on each run. All series draw from this one generator
    // in turn, so a new one in the middle changes those after it.
    std::mt19937_64 random(20261222);
    std::vector<Distribution> d;
    {
        std::uniform_int_distribution<int64_t> u(1, 2000000);
        Distribution uniform{"uniform 1 us .. 2 s", {}};
        for (int i = 0; i < 200000; ++i)
            uniform.values.push_back(u(random));
        d.push_back(std::move(uniform));
    }
    {
        std::normal_distribution<double> fast(350, 40), slow(42000, 3000);
        Distribution bimodal{"bimodal 350 us and 42 ms", {}};
        for (int i = 0; i < 100000; ++i) {
            // One value in three is slow, so the median lies in the fast group and the 90th
            // percentile in the slow one, with a wide gap between them.
            const double v = (i % 3 == 0) ? slow(random) : fast(random);
            bimodal.values.push_back(std::max<int64_t>(1, std::llround(v)));
        }
        d.push_back(std::move(bimodal));
    }
    {
        // The ordinary values run from 412 to 508. With the outlier there are 20001, and the
        // 99.9th percentile has rank 19981, still an ordinary value: only the quantile 1 may show
        // the 60 s.
        Distribution outlier{"one huge outlier", std::vector<int64_t>(20000, 412)};
        for (size_t i = 0; i < outlier.values.size(); ++i)
            outlier.values[i] += static_cast<int64_t>(i % 97);
        outlier.values.push_back(60000000);  // 60 s among sub-millisecond points
        d.push_back(std::move(outlier));
    }
    d.push_back({"all equal", std::vector<int64_t>(5000, 1234567)});
    {
        // The first parameter is the mean of the logarithm, so half of the values lie below about
        // 800.
        std::lognormal_distribution<double> l(std::log(800.0), 1.2);
        Distribution lognormal{"log-normal around 800 us", {}};
        for (int i = 0; i < 100000; ++i)
            lognormal.values.push_back(std::max<int64_t>(0, std::llround(l(random))));
        d.push_back(std::move(lognormal));
    }
    return d;
}

TEST(LogLinearHistogram, PercentilesAreWithinATenthOfAPercentOfTheExactOnes) {
    for (const Distribution& d : Distributions()) {
        LogLinearHistogram h;
        for (int64_t v : d.values)
            h.Record(v);
        std::vector<int64_t> sorted = d.values;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(h.Count(), static_cast<int64_t>(sorted.size()));
        EXPECT_EQ(h.Min(), sorted.front()) << d.name;
        EXPECT_EQ(h.Max(), sorted.back()) << d.name;
        for (int64_t ppm : kQuantilesPpm) {
            const int64_t exact = ExactQuantile(sorted, ppm);
            const int64_t got = h.ValueAtQuantile(static_cast<double>(ppm) / 1e6);
            // The division drops the remainder, so the allowance is 42 for 42000 but 0 below 1000,
            // where the result must be exact.
            EXPECT_LE(std::llabs(got - exact), exact / 1000)
                << d.name << ", quantile " << ppm / 1e6 << ": " << got << " against " << exact;
        }
    }
}

// Below 2048 every value has a bucket of its own, so the rank itself shows.
TEST(LogLinearHistogram, SmallValuesGiveTheExactValueOfTheRank) {
    struct Case {
        std::vector<int64_t> values;
        double q;
        int64_t expected;
    };
    // The rank is q times the number of values, rounded up: 0.5 of 10 is rank 5, but 0.51 is 5.1
    // and gives rank 6. The pair 200, 100 is out of order on purpose of the rank: 0.500001 of 2
    // just passes 1 and gives the larger value.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.0, 1},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.1, 1},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.5, 5},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.51, 6},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.9, 9},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.99, 10},
        {{200, 100}, 0.5, 100},
        {{200, 100}, 0.500001, 200},
        {{0, 0, 0, 2047}, 0.75, 0},
        {{0, 0, 0, 2047}, 0.76, 2047},
    };
    for (const Case& c : cases) {
        LogLinearHistogram h;
        for (int64_t v : c.values)
            h.Record(v);
        EXPECT_EQ(h.ValueAtQuantile(c.q), c.expected)
            << "quantile " << c.q << " of " << c.values.size() << " values";
    }
}

TEST(LogLinearHistogram, SeveralQuantilesInOneWalkAgreeWithSingleQueries) {
    LogLinearHistogram h;
    // The remainder scatters the values, so they arrive out of order and spread over many buckets.
    // The largest square is about 10^10 and needs the 64 bits.
    for (int64_t v = 1; v <= 100000; v += 7)
        h.Record(v * v % 1000003);
    // In ascending order with 0.5 twice: the walk must answer both from the same place and not
    // move on after the first.
    const double qs[] = {0.1, 0.5, 0.5, 0.99, 0.999};
    int64_t many[5] = {};
    h.ValuesAtQuantiles(qs, many);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(many[i], h.ValueAtQuantile(qs[i])) << qs[i];
}

TEST(LogLinearHistogram, BucketsTileTheRangeWithThreeSignificantDigits) {
    int previous = -1;
    // Every value up to 5000, then steps of about a three-thousandth of the value, which reach
    // 2^36 in a reasonable number of rounds.
    for (int64_t v = 0; v < (int64_t{1} << 36); v = v < 5000 ? v + 1 : v + v / 3001) {
        const int i = LogLinearHistogram::BucketIndex(v);
        const int64_t lowest = LogLinearHistogram::BucketLowest(i);
        const int64_t width = LogLinearHistogram::BucketWidth(i);
        ASSERT_LE(lowest, v);
        ASSERT_LT(v, lowest + width) << "value " << v;
        // A bucket may be at most 1/1024 of its lowest value wide, and 1 wide below 2048: one that
        // starts at 4096 may span 4. This is what keeps percentiles within a tenth of a percent.
        ASSERT_LE(width * 1024, std::max<int64_t>(lowest, 1024)) << "value " << v;
        // Larger values may not fall into earlier buckets, or counting through the buckets would
        // not follow the order of the values.
        ASSERT_GE(i, previous);
        if (i == previous + 1 && previous >= 0) {  // neighbours touch
            ASSERT_EQ(LogLinearHistogram::BucketLowest(previous) +
                          LogLinearHistogram::BucketWidth(previous),
                      lowest);
        }
        previous = i;
    }
}

TEST(LogLinearHistogram, EmptyClearedAndOutOfRange) {
    LogLinearHistogram h(1000000);
    EXPECT_EQ(h.ValueAtQuantile(0.5), 0);
    h.Record(-5);          // counted as 0
    h.Record(5000000000);  // above the highest: its bucket, but the exact maximum stays
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Min(), 0);
    EXPECT_EQ(h.Max(), 5000000000);
    EXPECT_EQ(h.ValueAtQuantile(0.25), 0);
    // The value was far above the range given to the constructor, so the result is only required
    // to reach the top of that range, less a tenth of a percent.
    EXPECT_GE(h.ValueAtQuantile(1.0), 999000);
    h.Clear();
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(h.ValueAtQuantile(0.99), 0);
    // A minimum or maximum left over from before Clear would show here, as 77 must be both.
    h.Record(77);
    EXPECT_EQ(h.ValueAtQuantile(0.0), 77);
    EXPECT_EQ(h.ValueAtQuantile(1.0), 77);
}

TEST(ResponseStatistics, FiguresOfASmallSeries) {
    ResponseStatistics s;
    EXPECT_EQ(s.Figures().count, 0);
    EXPECT_EQ(s.Figures().p99Us, 0);
    // The order matters for the jitter, which is taken between neighbours, but not for the other
    // figures.
    for (int64_t v : {400, 420, 380, 4000, 410})
        s.Record(v);
    // A failure has a counter of its own and must leave the count of 5 and the times untouched.
    s.RecordFailure();
    const ResponseFigures f = s.Figures();
    EXPECT_EQ(f.count, 5);
    EXPECT_EQ(f.failures, 1);
    EXPECT_EQ(f.minUs, 380);
    EXPECT_EQ(f.maxUs, 4000);
    EXPECT_DOUBLE_EQ(f.meanUs, 1122.0);
    // Population deviation: sqrt((722^2 + 702^2 + 742^2 + 2878^2 + 712^2) / 5)
    EXPECT_NEAR(f.stddevUs, 1439.06, 0.01);
    // |420-400| + |380-420| + |4000-380| + |410-4000| = 7270 over 4 steps
    EXPECT_DOUBLE_EQ(f.jitterUs, 1817.5);
    // Sorted, the series is 380, 400, 410, 420, 4000. The median has rank 3; 0.9 of 5 is 4.5,
    // which rounds up to rank 5.
    EXPECT_EQ(f.p50Us, 410);
    EXPECT_EQ(f.p90Us, 4000);
    EXPECT_EQ(f.p999Us, 4000);

    s.Clear();
    const ResponseFigures cleared = s.Figures();
    EXPECT_EQ(cleared.count, 0);
    EXPECT_EQ(cleared.failures, 0);
    // Had Clear kept the last value, 410, this 7 would count as a step of 403.
    s.Record(7);
    EXPECT_EQ(s.Figures().jitterUs, 0);  // one point has no neighbour
    EXPECT_EQ(s.Figures().p50Us, 7);
}

}  // namespace
