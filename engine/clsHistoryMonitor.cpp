/*
 * Collects values with their times of day, keeps a running sum, minimum and maximum, and plots the
 * points on a canvas. Both AddPoint() forms end in Append(), which keeps values and time codes at
 * the same length. Adding a point draws nothing: RefreshHistory() does, grid first, because
 * DrawGrid() clears the canvas and sets the scale. The canvas is borrowed and may be null.
 */
#include "engine/clsHistoryMonitor.h"

#include <algorithm>

#include "engine/GraphGeometry.h"
#include "engine/IHistoryCanvas.h"

namespace {

constexpr int kPointRadius = 2;

// "hh:mm:ss" as seconds since midnight, or -1 when the text has another form.
int32_t ParseTimeOfDay(const QString& time) {
    if (time.size() != 8 || time.at(2) != QLatin1Char(':') || time.at(5) != QLatin1Char(':')) {
        return -1;
    }
    int parts[3];
    for (int p = 0; p < 3; ++p) {
        const QChar hi = time.at(p * 3);
        const QChar lo = time.at(p * 3 + 1);
        // isDigit() also accepts digits of other scripts; the comparison with '9' leaves only
        // ASCII ones, which the arithmetic below needs.
        if (!hi.isDigit() || !lo.isDigit() || hi.unicode() > '9' || lo.unicode() > '9')
            return -1;
        parts[p] = (hi.unicode() - '0') * 10 + (lo.unicode() - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return -1;
    // "01:02:03" gives 3600 + 120 + 3 = 3723.
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

}  // namespace

void clsHistoryMonitor::AddPoint(int32_t value, const QString& time) {
    int32_t code = ParseTimeOfDay(time);
    if (code < 0) {
        oddTimes_.push_back(time);
        // The text is stored first, so the size is at least 1 and the code is negative, apart from
        // midnight's 0. The second odd text gets -2, which TimeAt() turns back into entry 1.
        code = -static_cast<int32_t>(oddTimes_.size());
    }
    Append(value, code);
}

void clsHistoryMonitor::AddPoint(int32_t value, QTime time) {
    // An invalid QTime has no seconds to store; its text form is empty, so the other overload
    // files it in the side table.
    if (!time.isValid()) {
        AddPoint(value, time.toString(QStringLiteral("hh:mm:ss")));
        return;
    }
    Append(value, time.msecsSinceStartOfDay() / 1000);
}

void clsHistoryMonitor::Append(int32_t value, int32_t timeCode) {
    const int32_t code = timeCode;
    values_.push_back(value);
    times_.push_back(code);
    sum_ += value;
    if (value > maxValue_)
        maxValue_ = value;
    if (value < minValue_)
        minValue_ = value;
}

QString clsHistoryMonitor::TimeAt(int32_t i) const {
    const int32_t code = times_[static_cast<size_t>(i)];
    if (code < 0)
        return oddTimes_[static_cast<size_t>(-code - 1)];
    return QString::asprintf("%02d:%02d:%02d", code / 3600, code / 60 % 60, code % 60);
}

void clsHistoryMonitor::setXIntervals(int16_t value) {
    xIntervals_ = value > kMaxXIntervals ? kMaxXIntervals : value;
}

void clsHistoryMonitor::setBackColor(int32_t lColor) {
    backColor_ = lColor;
    if (canvas_)
        canvas_->SetBackColor(lColor);
}

// Points added earlier appear only with the next RefreshHistory() or DrawPoints().
void clsHistoryMonitor::InitHistory(IHistoryCanvas* picNewValue) {
    canvas_ = picNewValue;
    DrawGrid();
}

void clsHistoryMonitor::RefreshHistory(std::optional<int> iIndex) {
    DrawGrid();
    DrawPoints(iIndex);
}

void clsHistoryMonitor::DrawGrid() {
    // The scale follows MaxValue even without a surface, so YScale() and the
    // scale labels stay meaningful for a view that shows no graph.
    yScale_ = GraphGeometry::YScaleFor(maxValue_);
    if (!canvas_)
        return;
    canvas_->Clear();
    const int width = canvas_->Width();
    const int height = canvas_->Height();
    const int step = GraphGeometry::Step(width, xIntervals_);
    for (int x = 0; x < width; x += step)
        canvas_->Line(x, 0, x, height, gridColor_);

    const int64_t top = GraphGeometry::Top(maxValue_, yScale_);
    const auto yStep = static_cast<int64_t>(yScale_);
    const int right = canvas_->OuterWidth();
    // Walks from the top level down in steps of the scale and stops before level 0.
    for (int64_t y = top; y > 0; y -= yStep) {
        const int py = GraphGeometry::LevelY(y, height, top);
        canvas_->Line(1, py, right, py, gridColor_);
    }
}

void clsHistoryMonitor::DrawPoints(std::optional<int> iIndex) {
    if (!canvas_)
        return;
    const int64_t count = MaxIndex();
    const int64_t shown = xIntervals_;
    int64_t first = 0;
    int64_t last = count - 1;
    // With 100 points and 25 intervals, no index shows points 75 to 99, index 10 shows 10 to 34,
    // and index 90 shows 90 to 99. When all points fit, the index is ignored and the window starts
    // at 0. Without points last is -1 and the loop does not run.
    if (!iIndex || count <= shown) {
        first = count > shown - 1 ? count - shown : 0;
    } else {
        first = *iIndex < 0 ? 0 : *iIndex;
        last = std::min(first + shown - 1, count - 1);
    }
    if (first < 0)
        first = 0;

    // yScale_ is still 0 when points are drawn before any grid.
    const double yScale = yScale_ > 0 ? yScale_ : GraphGeometry::YScaleFor(maxValue_);
    const int64_t top = GraphGeometry::Top(maxValue_, yScale);
    const int height = canvas_->Height();
    const int step = GraphGeometry::Step(canvas_->Width(), xIntervals_);
    int prevX = 0;
    int prevY = 0;
    // k walks the stored points and i the places in the window, so the first shown point lies at x
    // = 0 and has no line leading to it.
    for (int64_t k = first, i = 0; k <= last; ++k, ++i) {
        const int x = static_cast<int>(step * i);
        const int y = GraphGeometry::ValueY(values_[static_cast<size_t>(k)], height, top);
        canvas_->Circle(x, y, kPointRadius, pointColor_);
        if (i > 0)
            canvas_->Line(prevX, prevY, x, y, pointColor_);
        prevX = x;
        prevY = y;
    }
}

// Finds the point nearest to X: with a step of 10, xStart 50 and X 34, 3.4 + 50 rounds to 53. A
// result other than -1 is a valid index into values_ and times_, which GetPoint() and GetTime()
// rely on.
int64_t clsHistoryMonitor::PointIndexAt(int xStart, int X) const {
    if (!canvas_)
        return -1;
    const int step = GraphGeometry::Step(canvas_->OuterWidth(), xIntervals_);
    const int64_t index =
        GraphGeometry::RoundHalfEven(static_cast<double>(X) / step + static_cast<double>(xStart));
    return index >= 0 && index < MaxIndex() ? index : -1;
}

int32_t clsHistoryMonitor::GetPoint(int xStart, int X, int /*Y*/) const {
    const int64_t index = PointIndexAt(xStart, X);
    return index < 0 ? -1 : values_[static_cast<size_t>(index)];
}

QString clsHistoryMonitor::GetTime(int xStart, int X, int /*Y*/) const {
    const int64_t index = PointIndexAt(xStart, X);
    return index < 0 ? QStringLiteral("-1") : TimeAt(static_cast<int32_t>(index));
}

double clsHistoryMonitor::GetAverage() const {
    if (values_.empty())
        return -1;  // the placeholder before the first point
    return static_cast<double>(sum_) / static_cast<double>(values_.size());
}
