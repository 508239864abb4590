#pragma once

#include <cstdint>

// Scale and coordinate rules of the history graph, kept apart from drawing so
// the numbers can be checked on their own.
namespace GraphGeometry {

// Nearest integer, halves to the even neighbour (the rounding used for every
// fractional value the graph turns into a pixel or an index).
int64_t RoundHalfEven(double value);

// Grid step in milliseconds for the largest value held.
double YScaleFor(int32_t maxValue);

// Top of the value range: maxValue + yScale, rounded.
int64_t Top(int32_t maxValue, double yScale);

// Pixel distance between two shown points across a surface whose last pixel
// column is `width`. The step is rounded down, so the newest shown point
// (step x (xIntervals - 1)) never lies beyond that column: rounded to the
// nearest, it would leave the picture at about half of all widths. A graph of
// one interval (or fewer) has no second point, so the step is the whole
// width; a surface narrower than the intervals gets 1 pixel, so points stay
// ordered and loops end.
int Step(int width, int xIntervals);

// Vertical pixel of value v on a surface of height h: h - v * h / top.
int ValueY(int64_t value, int height, int64_t top);

// Vertical pixel of grid level y (y * h / top); top is level 0 at the bottom.
int LevelY(int64_t level, int height, int64_t top);

}  // namespace GraphGeometry
