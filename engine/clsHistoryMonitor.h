#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QTime>

class IHistoryCanvas;

// Response times of every point since the last Clear, drawn as a scrolling
// line graph with a grid. Also the source of the statistics labels.
//
// Storage is one value and one time of day per point (8 bytes); the time
// labels are formatted when asked for. Before the first point the graph
// answers with the placeholders -1 and "-1".
class clsHistoryMonitor {
  public:
    clsHistoryMonitor() = default;

    // time is "hh:mm:ss"; other texts are kept as given (in a side table).
    void AddPoint(int32_t value, const QString& time);
    // The same with the time of day itself (labelled "hh:mm:ss").
    void AddPoint(int32_t value, QTime time);

    // Sets the surface and draws the empty grid; null means draw nothing.
    void InitHistory(IHistoryCanvas* picNewValue);
    // Redraws grid and points; with iIndex, the window starting at that point,
    // otherwise the latest points.
    void RefreshHistory(std::optional<int> iIndex = std::nullopt);
    void DrawPoints(std::optional<int> iIndex = std::nullopt);

    // Value / time label of the point at horizontal position X when the shown
    // window starts at xStart; -1 / "-1" when there is none. Y is unused.
    int32_t GetPoint(int xStart, int X, int Y) const;
    QString GetTime(int xStart, int X, int Y) const;

    double GetAverage() const;
    // The sum of all values added (the average is Sum() / MaxIndex()).
    int64_t Sum() const { return sum_; }

    int32_t MaxIndex() const { return static_cast<int32_t>(values_.size()); }
    int32_t MaxValue() const { return maxValue_; }
    void setMaxValue(int32_t value) { maxValue_ = value; }
    int32_t MinValue() const { return minValue_; }
    void setMinValue(int32_t value) { minValue_ = value; }
    int16_t XIntervals() const { return xIntervals_; }
    void setXIntervals(int16_t value);
    double YScale() const { return yScale_; }

    int32_t GridColor() const { return gridColor_; }
    void setGridColor(int32_t lColor) { gridColor_ = lColor; }
    int32_t PointColor() const { return pointColor_; }
    void setPointColor(int32_t lColor) { pointColor_ = lColor; }
    int32_t BackColor() const { return backColor_; }
    // Also sets the surface's background.
    void setBackColor(int32_t lColor);

    IHistoryCanvas* Canvas() const { return canvas_; }

    // Value and label of point i (0 <= i < MaxIndex()).
    int32_t ValueAt(int32_t i) const { return values_[static_cast<size_t>(i)]; }
    QString TimeAt(int32_t i) const;

    static constexpr int16_t kMaxXIntervals = 100;

  private:
    void Append(int32_t value, int32_t timeCode);
    void DrawGrid();
    int64_t PointIndexAt(int xStart, int X) const;

    std::vector<int32_t> values_;
    // Seconds since midnight, or -(n + 1) for entry n of oddTimes_.
    std::vector<int32_t> times_;
    std::vector<QString> oddTimes_;
    int64_t sum_ = 0;

    IHistoryCanvas* canvas_ = nullptr;
    int16_t xIntervals_ = 25;
    int32_t maxValue_ = 1;
    int32_t minValue_ = 10000;
    double yScale_ = 0;
    int32_t gridColor_ = 0x008000;
    int32_t pointColor_ = 0x00FF00;
    int32_t backColor_ = 0;
};
