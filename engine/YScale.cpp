#include "engine/YScale.h"

#include <algorithm>

#include "engine/GraphGeometry.h"
#include "engine/IHistoryCanvas.h"
#include "engine/clsHistoryMonitor.h"

void DrawYScale(IHistoryCanvas& picYScale, const clsHistoryMonitor& monitor) {
    // YScale is 0 until the grid is drawn for the first time; the labels then
    // take the step the grid will use, and the loop below always advances.
    const double yScale =
        monitor.YScale() > 0 ? monitor.YScale() : GraphGeometry::YScaleFor(monitor.MaxValue());
    const int64_t top = GraphGeometry::Top(monitor.MaxValue(), yScale);
    const int height = picYScale.Height();
    picYScale.Clear();
    const double halfLine = picYScale.TextHeight(QStringLiteral("jgt")) / 2.0;
    const auto step = GraphGeometry::RoundHalfEven(yScale);
    for (int64_t a = top, b = 0; a > 0; a -= step, b += step) {
        const double y = static_cast<double>(a) * height / static_cast<double>(top) - halfLine;
        // The label of a grid line near the top edge would lose its upper half.
        const auto labelTop = std::max<int64_t>(0, GraphGeometry::RoundHalfEven(y));
        picYScale.Print(0, static_cast<int>(labelTop), QString::number(b));
    }
}
