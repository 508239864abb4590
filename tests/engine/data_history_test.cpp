/*
 * Checks the graph of measured times from its arithmetic up to the drawn picture and the labels of
 * its scale. Nothing is rendered: a recording canvas collects the drawing calls, and the helpers
 * tell grid from points by colour. The usual path is InitHistory with a canvas, AddPoint for each
 * value, RefreshHistory, then a comparison with pixels worked out by hand. The top of the graph is
 * the largest value plus one grid step, and a value v lies at height - v * height / top, so larger
 * values have smaller y.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "RecordingCanvas.h"
#include "data_QtPrinters.h"
#include "engine/GraphGeometry.h"
#include "engine/StatisticsText.h"
#include "engine/YScale.h"
#include "engine/clsHistoryMonitor.h"

namespace {

// These two must match the colours a new monitor starts with, because the helpers below filter by
// them. They find nothing once a test sets other colours.
constexpr int32_t kGrid = 0x008000;
constexpr int32_t kPoint = 0x00FF00;

using Line = RecordingCanvas::LineCall;
using Circle = RecordingCanvas::CircleCall;

// Vertical positions of the horizontal grid lines, bottom first.
std::vector<int> HorizontalGrid(const RecordingCanvas& c) {
    std::vector<int> ys;
    for (const Line& l : c.lines) {
        if (l.color == kGrid && l.y1 == l.y2) {
            // Horizontal lines start at 1 and run to the outer width, whereas vertical ones span 0
            // to the inner height. The extents are checked here so that callers need to compare
            // positions only.
            EXPECT_EQ(l.x1, 1);
            EXPECT_EQ(l.x2, c.OuterWidth());
            ys.push_back(l.y1);
        }
    }
    return ys;
}

// Returns the x positions in drawing order, which the callers compare without sorting.
std::vector<int> VerticalGrid(const RecordingCanvas& c) {
    std::vector<int> xs;
    for (const Line& l : c.lines) {
        if (l.color == kGrid && l.x1 == l.x2) {
            EXPECT_EQ(l.y1, 0);
            EXPECT_EQ(l.y2, c.Height());
            xs.push_back(l.x1);
        }
    }
    return xs;
}

// Picks the lines that join neighbouring points, so n shown points should give n - 1 of them.
std::vector<Line> PointLines(const RecordingCanvas& c) {
    std::vector<Line> out;
    std::copy_if(c.lines.begin(), c.lines.end(), std::back_inserter(out),
                 [](const Line& l) { return l.color == kPoint; });
    return out;
}

std::vector<QString> Labels(const RecordingCanvas& c) {
    std::vector<QString> out;
    for (const auto& p : c.prints)
        out.push_back(p.text);
    return out;
}

}  // namespace

TEST(GraphGeometryTest, YScaleFollowsTheTableAtEveryBoundary) {
    // Each limit belongs to the range below it: 100 still gives step 10 and 101 gives 50. Zero and
    // negative values get the coarsest step, 5000, not the finest.
    const std::pair<int32_t, double> cases[] = {
        {-5, 5000},   {0, 5000},     {1, 10},       {100, 10},     {101, 50},
        {500, 50},    {501, 100},    {1000, 100},   {1001, 500},   {5000, 500},
        {5001, 1000}, {10000, 1000}, {10001, 5000}, {12000, 5000},
    };
    for (auto [maxValue, scale] : cases) {
        EXPECT_EQ(GraphGeometry::YScaleFor(maxValue), scale) << maxValue;
    }
    EXPECT_EQ(GraphGeometry::Top(12000, 5000), 17000);
}

TEST(GraphGeometryTest, RoundingGoesToTheEvenNeighbourAndStepsStayPositive) {
    // Exact halves go to the even neighbour, so 1.5 and 2.5 both become 2. Values such as 2.4 and
    // 2.6 are no ties and round as usual.
    const std::pair<double, int64_t> rounds[] = {{0.5, 0},   {1.5, 2}, {2.5, 2}, {-0.5, 0},
                                                 {-1.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}};
    for (auto [in, out] : rounds)
        EXPECT_EQ(GraphGeometry::RoundHalfEven(in), out) << in;

    struct StepCase {
        int width, intervals, step;
    };
    // 25 points have 24 gaps, so the step is the width divided by intervals - 1, rounded down: 594
    // / 24 = 24.75 gives 24. A result of 0, as for 10 / 99, is raised to 1.
    const StepCase steps[] = {
        {240, 25, 10}, {250, 25, 10}, {252, 25, 10},
        {276, 25, 11},  // 11.5 rounded would put the last point at 288
        {594, 25, 24},  // the graph of a window 640 wide: not 25 (600)
        {240, 1, 240},  // one interval: whole width
        {10, 100, 1},  {0, 25, 1},    {240, 0, 240}, {240, -3, 240},  // never 0 or negative
    };
    for (const auto& s : steps) {
        EXPECT_EQ(GraphGeometry::Step(s.width, s.intervals), s.step)
            << s.width << "/" << s.intervals;
    }
}

TEST(GraphGeometryTest, TheNewestPointStaysInsideTheGraphAtEveryWidth) {
    // Starts at 2 because a single interval has no gap; intervals - 1 would be 0 and the second
    // assertion could not hold.
    for (int intervals = 2; intervals <= 100; ++intervals) {
        // Below intervals - 1 pixels even the smallest step of 1 would put the last point outside.
        // An example from inside the range: width 276 with 25 intervals gives step 11 and a last
        // point at 264, while step 12 would need 288.
        for (int width = intervals - 1; width <= 1500; ++width) {
            const int step = GraphGeometry::Step(width, intervals);
            const int last = step * (intervals - 1);
            ASSERT_LE(last, width) << width << "/" << intervals;
            // As wide as that allows: one more pixel per step would leave the picture.
            ASSERT_GT(last + (intervals - 1), width) << width << "/" << intervals;
        }
    }
}

TEST(HistoryMonitorTest, StartsWithPlaceholdersAndInitialValues) {
    clsHistoryMonitor m;
    RecordingCanvas canvas(240, 100);
    m.InitHistory(&canvas);
    // MaxIndex is 0 without points and becomes 1 with the first one.
    EXPECT_EQ(m.MaxIndex(), 0);
    EXPECT_EQ(m.MaxValue(), 1);
    // The minimum starts high and the maximum low, so a first value between 1 and 10000 replaces
    // both.
    EXPECT_EQ(m.MinValue(), 10000);
    EXPECT_EQ(m.XIntervals(), 25);
    EXPECT_EQ(m.GridColor(), kGrid);
    EXPECT_EQ(m.PointColor(), kPoint);
    EXPECT_EQ(m.BackColor(), 0);
    EXPECT_EQ(m.GetPoint(0, 0, 0), -1);
    EXPECT_EQ(m.GetTime(0, 0, 0), "-1");
    // With no points there is nothing to divide by; -1 keeps that case apart from a true average
    // of 0.
    EXPECT_EQ(m.GetAverage(), -1.0);

    // The empty grid: cleared, vertical lines every step, and nothing drawn
    // for points.
    EXPECT_EQ(canvas.clears, 1);
    // Width 240 with step 10 gives lines at 0, 10, up to 230. None is drawn at 240 itself.
    EXPECT_EQ(VerticalGrid(canvas).size(), 24u);
    m.RefreshHistory();
    EXPECT_TRUE(canvas.circles.empty());
    EXPECT_TRUE(PointLines(canvas).empty());
}

TEST(HistoryMonitorTest, GridFollowsTheLargestValue) {
    clsHistoryMonitor m;
    // The third argument is the outer width. It differs from the inner 240 here so that
    // HorizontalGrid can tell which of them the lines extend to.
    RecordingCanvas canvas(240, 100, 250);
    m.InitHistory(&canvas);

    // 40 ms: step 10, top 50; lines for 0, 10, 20, 30, 40.
    m.AddPoint(40, "12:00:00");
    m.RefreshHistory();
    EXPECT_EQ(m.MaxValue(), 40);
    EXPECT_EQ(m.MinValue(), 40);
    EXPECT_EQ(m.YScale(), 10);
    // 100 pixels for a top of 50 is 2 pixels per ms, so 40 lies at 100 - 80 = 20. No line is drawn
    // at the top value itself.
    EXPECT_EQ(HorizontalGrid(canvas), (std::vector<int>{100, 80, 60, 40, 20}));
    std::vector<int> xs;
    for (int x = 0; x < 240; x += 10)
        xs.push_back(x);
    EXPECT_EQ(VerticalGrid(canvas), xs);
    ASSERT_EQ(canvas.circles.size(), 1u);
    EXPECT_EQ(canvas.circles[0], (Circle{0, 20, 2, kPoint}));

    // Then 120 ms: step 50, top 170; lines for 0, 50, 100, 150.
    m.AddPoint(120, "12:00:01");
    // The recorded calls cover the latest picture only: after this second refresh two circles are
    // expected, not three.
    m.RefreshHistory();
    EXPECT_EQ(m.YScale(), 50);
    EXPECT_EQ(HorizontalGrid(canvas), (std::vector<int>{100, 71, 41, 12}));
    // 40 of 170 on 100 pixels is 76.47 -> 76; 120 of 170 is 29.41 -> 29.
    EXPECT_EQ(canvas.circles, (std::vector<Circle>{{0, 76, 2, kPoint}, {10, 29, 2, kPoint}}));
    EXPECT_EQ(PointLines(canvas), (std::vector<Line>{{0, 76, 10, 29, kPoint}}));
}

TEST(HistoryMonitorTest, MaximumAndMinimumKeepTheirStartingBounds) {
    clsHistoryMonitor zeros;
    RecordingCanvas canvas(240, 110);
    zeros.InitHistory(&canvas);
    for (int i = 0; i < 3; ++i)
        zeros.AddPoint(0, "00:00:00");
    zeros.RefreshHistory();
    // Zeros cannot pull the maximum below its start of 1. That keeps the step at 10 and the top at
    // 11, which on 110 pixels is 10 pixels per ms.
    EXPECT_EQ(zeros.MaxValue(), 1);
    EXPECT_EQ(zeros.MinValue(), 0);
    EXPECT_EQ(HorizontalGrid(canvas), (std::vector<int>{110, 10}));  // top 11: 0 and 10
    EXPECT_EQ(MsText(zeros.MaxValue()), "1 ms");
    EXPECT_EQ(AverageText(zeros.GetAverage()), "0.0 ms");

    clsHistoryMonitor slow;
    slow.AddPoint(12000, "00:00:00");
    slow.AddPoint(15000, "00:00:01");
    slow.RefreshHistory();  // no surface: the scale still follows
    // Both values exceed the starting minimum of 10000, so it stays although no such value was
    // measured.
    EXPECT_EQ(slow.MinValue(), 10000);
    EXPECT_EQ(slow.MaxValue(), 15000);
    EXPECT_EQ(slow.YScale(), 5000);
}

TEST(HistoryMonitorTest, WindowOfShownPoints) {
    // Height 98 with values 10..39 (top 49) puts value v at 98 - 2v.
    struct Case {
        int points;
        // No index asks for the latest points; a number asks for a window that starts at that
        // point.
        std::optional<int> index;
        int first, last;  // -1, -1: nothing drawn
    };
    // With the default 25 intervals, 30 points and no index show 5 to 29. Index 10 would reach 34
    // and is cut at 29, -3 counts as 0, and 40 lies past the end and shows nothing. The index is
    // ignored as long as the points fit into the intervals.
    const Case cases[] = {
        {30, std::nullopt, 5, 29}, {30, 0, 0, 24},   {30, 10, 10, 29},          {30, -3, 0, 24},
        {30, 29, 29, 29},          {30, 40, -1, -1}, {20, 10, 0, 19},  // few points: latest
        {25, std::nullopt, 0, 24}, {25, 10, 0, 24},  // as many points as intervals: latest
        {26, std::nullopt, 1, 25}, {26, 10, 10, 25}, {0, std::nullopt, -1, -1},
    };
    for (const auto& c : cases) {
        clsHistoryMonitor m;
        RecordingCanvas canvas(240, 98);
        m.InitHistory(&canvas);
        for (int k = 0; k < c.points; ++k)
            m.AddPoint(10 + k % 30, "10:00:00");
        // 20 points only reach the value 29 and 26 points reach 35, so without this the scale
        // would vary between cases. 39 + 10 = 49 on height 98 gives 2 pixels per unit.
        if (c.points > 0)
            m.setMaxValue(39);  // same top for every case
        m.RefreshHistory(c.index);

        std::vector<Circle> circles;
        std::vector<Line> lines;
        // k runs over the stored points and i over the shown positions, so x starts at 0 for every
        // window. Point k has the value 10 + k and lies at 98 - 2 * (10 + k) = 78 - 2k, its
        // predecessor at 80 - 2k. The test on c.first keeps the -1, -1 cases from producing one
        // bogus circle.
        for (int k = c.first, i = 0; c.first >= 0 && k <= c.last; ++k, ++i) {
            circles.push_back({10 * i, 78 - 2 * k, 2, kPoint});
            if (i > 0)
                lines.push_back({10 * (i - 1), 80 - 2 * k, 10 * i, 78 - 2 * k, kPoint});
        }
        const QString what = QStringLiteral("%1 points, index %2")
                                 .arg(c.points)
                                 .arg(c.index ? QString::number(*c.index) : QStringLiteral("none"));
        EXPECT_EQ(canvas.circles, circles) << what.toStdString();
        EXPECT_EQ(PointLines(canvas), lines) << what.toStdString();
    }
}

TEST(HistoryMonitorTest, PointAndTimeUnderTheMouseUseTheOuterWidth) {
    clsHistoryMonitor m;
    // 200 / 24 rounds down to 8 and 240 / 24 is 10. The two steps must differ, or the test could
    // not show which width the lookup uses.
    RecordingCanvas canvas(200, 100, 240);  // inner step 8, outer step 10
    m.InitHistory(&canvas);
    for (int k = 0; k < 30; ++k) {
        m.AddPoint(100 + k, QString::asprintf("12:00:%02d", k));
    }
    struct Case {
        int xStart, X;
        int32_t value;
        const char* time;
    };
    // The window start is added before rounding: 1 + 5 / 10 = 1.5 gives point 2, whereas rounding
    // 0.5 first would give point 1. Likewise 10 + 26 / 10 = 12.6 gives point 13, with the value
    // 113. Positions before the first or after the last point give -1.
    const Case cases[] = {
        {10, 20, 112, "12:00:12"},  // third shown point of the window at 10
        {10, 24, 112, "12:00:12"}, {10, 26, 113, "12:00:13"},
        {0, 5, 100, "12:00:00"},                        // 0.5 rounds to 0
        {1, 5, 102, "12:00:02"},                        // 1.5 rounds to 2
        {25, 40, 129, "12:00:29"}, {25, 50, -1, "-1"},  // beyond the last point
        {0, -20, -1, "-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.GetPoint(c.xStart, c.X, 999), c.value) << c.xStart << "," << c.X;
        EXPECT_EQ(m.GetTime(c.xStart, c.X, 0), c.time) << c.xStart << "," << c.X;
    }

    // Fewer points than intervals: x 20 is point 2, the last one, and x 30 falls on an interval
    // that has no point yet.
    clsHistoryMonitor shortSeries;
    shortSeries.InitHistory(&canvas);
    for (int k = 0; k < 3; ++k)
        shortSeries.AddPoint(7, "08:09:10");
    EXPECT_EQ(shortSeries.GetPoint(0, 20, 0), 7);
    EXPECT_EQ(shortSeries.GetPoint(0, 30, 0), -1);
    EXPECT_EQ(shortSeries.GetTime(0, 30, 0), "-1");
}

TEST(HistoryMonitorTest, TimeLabelsAreKeptAsGiven) {
    clsHistoryMonitor m;
    // Labels are neither checked nor reformatted. An empty text, an hour of 24 and even "-1",
    // which GetTime returns for a missing point, have to come back unchanged.
    const QString times[] = {"00:00:00", "23:59:59", "7:05:03", "", "-1", "24:00:00"};
    for (const QString& t : times)
        m.AddPoint(1, t);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m.TimeAt(i), times[i]) << i;
}

TEST(HistoryMonitorTest, AverageAndIntervalCap) {
    clsHistoryMonitor m;
    m.AddPoint(10, "00:00:01");
    m.AddPoint(20, "00:00:02");
    m.AddPoint(25, "00:00:03");
    // 55 / 3 has no exact binary form, hence the tolerance.
    EXPECT_NEAR(m.GetAverage(), 55.0 / 3, 1e-12);
    EXPECT_EQ(AverageText(m.GetAverage()), "18.33 ms");

    // The running sum must not overflow 32 bits.
    clsHistoryMonitor big;
    // Each value fits into 32 bits, but the sum of 8000000000 is far above the limit of
    // 2147483647.
    for (int i = 0; i < 4; ++i)
        big.AddPoint(2000000000, "00:00:00");
    EXPECT_EQ(big.GetAverage(), 2000000000.0);

    // Only the upper end is limited, to 100. Zero is kept as it is, so the drawing code has to
    // cope with it, as the next test checks.
    const std::pair<int16_t, int16_t> caps[] = {{150, 100}, {101, 100}, {100, 100},
                                                {25, 25},   {1, 1},     {0, 0}};
    for (auto [in, out] : caps) {
        m.setXIntervals(in);
        EXPECT_EQ(m.XIntervals(), out) << in;
    }
}

TEST(HistoryMonitorTest, DegenerateIntervalsAndSurfacesDrawWithoutDividingByZero) {
    // One interval: a single shown point at the left edge, one vertical line.
    {
        clsHistoryMonitor m;
        RecordingCanvas canvas(240, 100);
        m.setXIntervals(1);
        m.InitHistory(&canvas);
        for (int k = 0; k < 3; ++k)
            m.AddPoint(50 * (k + 1), "00:00:00");
        m.RefreshHistory();
        // The step equals the whole width of 240, so x = 0 is the only grid position inside the
        // picture.
        EXPECT_EQ(VerticalGrid(canvas), std::vector<int>{0});
        ASSERT_EQ(canvas.circles.size(), 1u);
        EXPECT_EQ(canvas.circles[0].x, 0);
        EXPECT_EQ(m.GetPoint(0, 0, 0), 50);
        EXPECT_EQ(m.GetPoint(1, 0, 0), 100);
        EXPECT_EQ(m.GetPoint(1, 239, 0), 150);  // past half the width: next point
    }
    // Narrower than the intervals: one pixel per point.
    {
        clsHistoryMonitor m;
        RecordingCanvas canvas(10, 100);
        m.setXIntervals(100);
        m.InitHistory(&canvas);
        for (int k = 0; k < 100; ++k)
            m.AddPoint(5, "00:00:00");
        m.RefreshHistory();
        // Step 1 gives grid lines at 0 to 9, which end with the picture. The circles do not: all
        // 100 are drawn, the last at x = 99.
        EXPECT_EQ(VerticalGrid(canvas).size(), 10u);
        ASSERT_EQ(canvas.circles.size(), 100u);
        EXPECT_EQ(canvas.circles.back().x, 99);
    }
    // Zero or negative intervals show no points.
    for (int16_t n : {int16_t{0}, int16_t{-4}}) {
        clsHistoryMonitor m;
        RecordingCanvas canvas(240, 100);
        m.setXIntervals(n);
        m.InitHistory(&canvas);
        m.AddPoint(5, "00:00:00");
        m.RefreshHistory();
        // Asking for a window by index must not bring the point back either.
        m.RefreshHistory(0);
        EXPECT_TRUE(canvas.circles.empty()) << n;
    }
}

TEST(HistoryMonitorTest, ColoursReachTheSurface) {
    clsHistoryMonitor m;
    RecordingCanvas canvas(240, 100);
    // Set before InitHistory to show that attaching a surface does not impose the monitor's own
    // background, which starts as 0. Only setBackColor passes a colour on.
    canvas.SetBackColor(0x202020);
    m.InitHistory(&canvas);
    EXPECT_EQ(canvas.clearedWith, 0x202020);  // the surface keeps its own background

    m.setBackColor(0x112233);
    m.setGridColor(0x0000FF);
    m.setPointColor(0xFF0000);
    m.AddPoint(5, "00:00:00");
    m.AddPoint(6, "00:00:01");
    m.RefreshHistory();
    EXPECT_EQ(canvas.backColor, 0x112233);
    EXPECT_EQ(canvas.clearedWith, 0x112233);
    for (const auto& c : canvas.circles)
        EXPECT_EQ(c.color, 0xFF0000);
    int grid = 0;
    int points = 0;
    // Whatever is not in the grid colour counts as a point line here; the last loop then rules out
    // any third colour. Two points give exactly one joining line.
    for (const auto& l : canvas.lines)
        (l.color == 0x0000FF ? grid : points) += 1;
    EXPECT_EQ(points, 1);
    EXPECT_GT(grid, 0);
    for (const auto& l : canvas.lines)
        EXPECT_TRUE(l.color == 0x0000FF || l.color == 0xFF0000);
}

TEST(HistoryMonitorTest, WithoutSurfaceNothingIsDrawnAndNothingBreaks) {
    clsHistoryMonitor m;
    m.InitHistory(nullptr);
    m.setBackColor(5);
    m.AddPoint(3, "00:00:00");
    m.RefreshHistory();
    m.DrawPoints(0);
    // A point is stored, but without a surface there is no width to turn a mouse position into an
    // index. Counting and averaging work regardless.
    EXPECT_EQ(m.GetPoint(0, 0, 0), -1);
    EXPECT_EQ(m.MaxIndex(), 1);
    EXPECT_EQ(m.GetAverage(), 3.0);
}

TEST(YScaleTest, LabelsStandLevelWithTheGridLines) {
    struct Case {
        std::vector<int32_t> values;
        std::vector<QString> labels;
        std::vector<int> ys;  // height 100, text height 16
    };
    // A label sits half the text height, 8 pixels, above its grid line, and rounding comes after
    // the subtraction: 100 - 50 * 100 / 170 = 70.59, less 8 is 62.59, so 63. The 12000 case has
    // the same positions because 5000 / 17000 equals 50 / 170.
    const Case cases[] = {
        {{40}, {"0", "10", "20", "30", "40"}, {92, 72, 52, 32, 12}},
        {{40, 120}, {"0", "50", "100", "150"}, {92, 63, 33, 4}},  // 70.59-8, 41.18-8, 11.76-8
        {{0}, {"0", "10"}, {92, 1}},                              // top 11: 9.09 - 8
        {{12000}, {"0", "5000", "10000", "15000"}, {92, 63, 33, 4}},
        // The top line at 4.76 (top 105): its label starts at the top edge, not above it.
        {{95}, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"},
         {92, 82, 73, 63, 54, 44, 35, 25, 16, 6, 0}},
    };
    for (const auto& c : cases) {
        clsHistoryMonitor m;
        RecordingCanvas graph(240, 100);
        m.InitHistory(&graph);
        for (int32_t v : c.values)
            m.AddPoint(v, "00:00:00");
        m.RefreshHistory();

        // As high as the graph, 100, since the labels can only line up with its grid lines when
        // both surfaces share one height. The last argument is the text height.
        RecordingCanvas scale(40, 100, 40, 16);
        scale.SetForeColor(0x00FFFF);
        DrawYScale(scale, m);
        EXPECT_EQ(scale.clears, 1);
        EXPECT_EQ(scale.lastTextSample, "jgt");
        EXPECT_EQ(Labels(scale), c.labels);
        std::vector<int> ys;
        for (const auto& p : scale.prints) {
            // Labels start at the left edge and take the foreground colour of the scale's own
            // surface, not one of the monitor's colours.
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.color, 0x00FFFF);
            ys.push_back(p.y);
        }
        EXPECT_EQ(ys, c.ys) << c.labels.back().toStdString();
    }

    // Before any grid was drawn the labels use the scale the grid will take.
    clsHistoryMonitor fresh;
    RecordingCanvas scale(40, 100, 40, 16);
    DrawYScale(scale, fresh);
    // Without points the maximum is still 1, which gives step 10 and top 11, so only 0 and 10 fit.
    EXPECT_EQ(Labels(scale), (std::vector<QString>{"0", "10"}));
}
