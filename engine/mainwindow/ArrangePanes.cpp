/*
 * Computes the pane rectangles from plain numbers, touching no widget. The splitter position
 * divides the frame: graph, scale and scroll bar lie above it, the results below, where the list
 * gets the width that the statistics leave.
 */
#include "engine/mainwindow/ArrangePanes.h"

#include <cmath>

PaneLayout ArrangePanes(int W, int H, int sizerTop) {
    using M = PaneMetrics;
    PaneLayout l;
    // A splitter below the frame goes back to the middle: H 301 gives 150.5, rounded to 150.
    int s = sizerTop;
    // Halves go to the even neighbour, like every rounding of this program.
    if (s > H)
        s = static_cast<int>(std::lrint(H / 2.0));
    l.sizerTop = s;
    l.sizer = QRect(0, s, W, M::SizerHeight);

    const int monitorLeft = M::YScaleWidth + 2;
    l.monitor = QRect(monitorLeft, M::MonitorTop, W - M::YScaleWidth - 4,
                      s - M::MonitorTop - M::ScrollHeight);
    l.scroll = QRect(monitorLeft, s - M::ScrollHeight, W - 4 - monitorLeft, M::ScrollHeight);
    l.yScale = QRect(0, M::MonitorTop, M::YScaleWidth, l.monitor.height());

    const int resultTop = s + M::SizerHeight;
    // Keeps the results at least one pixel high when the splitter is near the bottom.
    const int resultHeight = H - 8 - resultTop > 0 ? H - 8 - resultTop : 1;
    l.result = QRect(4, resultTop, W - 8, resultHeight);

    const int statisticsLeft = l.result.width() - M::StatisticsWidth - 4;
    l.statistics = QRect(statisticsLeft, 0, M::StatisticsWidth, l.result.height());
    l.list = QRect(0, 0, statisticsLeft - 4, l.result.height());
    return l;
}

QRect HistoryFrameRect(int clientWidth, int clientHeight) {
    using M = PaneMetrics;
    const int bottomTop = clientHeight - M::BottomHeight;
    return QRect(0, M::HistoryTop, clientWidth, bottomTop - M::BottomGap - M::HistoryTop);
}

int SplitterDragTop(int barTop, int mouseInBarY, int mouseClientY, int clientHeight) {
    using M = PaneMetrics;
    if (mouseClientY < M::SizerMinFromTop)
        return -1;
    if (mouseClientY > clientHeight - M::SizerMinFromBottom)
        return -1;
    // The bar's top goes 4 pixels above the cursor: top 248 and cursor 10 give 254.
    return barTop + mouseInBarY - 4;
}
