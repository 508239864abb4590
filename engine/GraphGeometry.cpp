/*
 * Computes the graph's scale and pixel positions as plain functions without shared state.
 * YScaleFor picks the grid step and Top adds it to the maximum. ValueY and LevelY then scale by
 * that top.
 */
#include "engine/GraphGeometry.h"

#include <cmath>

namespace GraphGeometry {

int64_t RoundHalfEven(double value) {
    const double lower = std::floor(value);
    // Because floor rounds down, diff is never negative: 2.5 gives 2, 3.5 gives 4 and -2.5 gives
    // -2.
    const double diff = value - lower;
    double result = lower;
    if (diff > 0.5) {
        result = lower + 1;
    } else if (diff == 0.5) {
        result = std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
    }
    return static_cast<int64_t>(result);
}

double YScaleFor(int32_t maxValue) {
    if (maxValue >= 1 && maxValue <= 100)
        return 10;
    if (maxValue >= 101 && maxValue <= 500)
        return 50;
    if (maxValue >= 501 && maxValue <= 1000)
        return 100;
    if (maxValue >= 1001 && maxValue <= 5000)
        return 500;
    if (maxValue >= 5001 && maxValue <= 10000)
        return 1000;
    // Also serves zero and negative maxima, not just those above 10000.
    return 5000;
}

int64_t Top(int32_t maxValue, double yScale) {
    return RoundHalfEven(static_cast<double>(maxValue) + yScale);
}

int Step(int width, int xIntervals) {
    if (xIntervals <= 1)
        return width > 0 ? width : 1;
    const int step = width / (xIntervals - 1);
    return step < 1 ? 1 : step;
}

namespace {
// A value far outside the range (a maximum lowered by hand) must still give
// a representable pixel; the surface clips it anyway.
int ToPixel(double y) {
    constexpr double kLimit = 1 << 30;
    if (y > kLimit)
        y = kLimit;
    if (y < -kLimit)
        y = -kLimit;
    return static_cast<int>(RoundHalfEven(y));
}
}  // namespace

int ValueY(int64_t value, int height, int64_t top) {
    // Avoids dividing by zero. Otherwise, with height 200 and top 300, value 75 lands at 200 - 50
    // = 150.
    if (top == 0)
        return height;
    return ToPixel(height - static_cast<double>(value) * height / static_cast<double>(top));
}

// Unlike ValueY it measures downwards, so level 75 of 300 lands at 50.
int LevelY(int64_t level, int height, int64_t top) {
    if (top == 0)
        return height;
    return ToPixel(static_cast<double>(level) * height / static_cast<double>(top));
}

}  // namespace GraphGeometry
