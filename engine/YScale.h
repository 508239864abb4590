#pragma once

class IHistoryCanvas;
class clsHistoryMonitor;

// Prints the scale labels 0, YScale, 2 x YScale ... level with the grid lines
// of the monitor, on the left edge of picYScale.
void DrawYScale(IHistoryCanvas& picYScale, const clsHistoryMonitor& monitor);
