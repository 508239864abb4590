#pragma once

#include <QRect>

// Design sizes of the main window's panes, in pixels at 96 dpi.
struct PaneMetrics {
    static constexpr int ToolbarHeight = 38;
    static constexpr int HistoryTop = 40;   // frHistory inside the client area
    static constexpr int BottomHeight = 9;  // picBottom
    static constexpr int BottomGap = 8;     // between frHistory and picBottom
    static constexpr int YScaleWidth = 41;
    static constexpr int MonitorTop = 4;
    static constexpr int ScrollHeight = 16;
    static constexpr int SizerHeight = 5;
    static constexpr int DesignSizerTop = 248;
    static constexpr int StatisticsWidth = 161;
    // The splitter follows the mouse only inside this band of the client area.
    static constexpr int SizerMinFromTop = 240;
    static constexpr int SizerMinFromBottom = 150;
};

// Geometry of every pane inside frHistory (W x H) for a splitter at sizerTop.
// picResult's children (lvResult, frStatistics) are in picResult coordinates.
struct PaneLayout {
    int sizerTop = 0;
    QRect sizer, monitor, scroll, yScale, result, statistics, list;
};

PaneLayout ArrangePanes(int W, int H, int sizerTop);

// frHistory's rectangle for a client area of the given size (toolbar on top,
// status bar excluded).
QRect HistoryFrameRect(int clientWidth, int clientHeight);

// Where a splitter drag puts the bar: mouseClientY is the cursor in client
// coordinates, mouseInBarY the cursor relative to the bar's top. Returns the
// new bar top inside frHistory, or -1 when the cursor is outside the band in
// which the bar follows.
int SplitterDragTop(int barTop, int mouseInBarY, int mouseClientY, int clientHeight);
