// Timing samples shared by the benchmarks: wall time of repeated calls and their median.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace kavelin::bench {

// Appends the duration in µs of each of n calls; false as soon as one call fails.
template <typename F>
bool Sample(std::vector<double>& out, int n, F&& call) {
    for (int i = 0; i < n; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!call())
            return false;
        out.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    return true;
}

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace kavelin::bench
