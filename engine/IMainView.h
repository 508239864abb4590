#pragma once

#include <functional>

#include <QString>

class IHistoryCanvas;

// Toolbar button keys of the main window, in toolbar order.
enum class ToolKey { keyOptions, keyStart, keyPause, keyNew, keySave, keyAbout, keyHelp };

// Everything the measurement engine shows or asks of the user. frmMain
// implements it; HeadlessView serves unattended runs and tests.
class IMainView {
public:
    virtual ~IMainView() = default;

    // Panel 1 of the status bar.
    virtual void SetStatusText(const QString& text) = 0;
    // Panel 2 of the status bar: which MQ library serves (the built-in queue
    // manager, or IBM's library and its folder). Kept until it changes.
    virtual void SetLibraryText(const QString& text) = 0;
    // Busy pointer while a measurement point (an MQ call) is outstanding.
    virtual void SetBusy(bool busy) = 0;
    virtual void SetToolEnabled(ToolKey key, bool enabled) = 0;
    virtual void SetCaption(const QString& caption) = 0;

    // Statistics labels lMaxValue, lMinValue, lAverage ("" after Clear).
    virtual void SetStatistics(const QString& maxText, const QString& minText,
                               const QString& averageText) = 0;
    // The percentile labels below them ("0.412 ms"; "" after Clear); at most
    // twice a second.
    virtual void SetPercentiles(const QString& p50, const QString& p99, const QString& p999) {
        (void)p50, (void)p99, (void)p999;
    }
    // A problem beside the measurement (metrics, JSON Lines) that the user
    // must hear of; the measurement goes on.
    virtual void ReportProblem(const QString& text) { SetStatusText(text); }

    // Result table (the model itself belongs to the engine).
    virtual void SelectLastRow() = 0;
    virtual void AutoSizeColumns() = 0;

    // Graph scroll bar scrHistory.
    virtual void SetScrollBar(int min, int max, int value) = 0;
    virtual int ScrollValue() const = 0;

    // Drawing surfaces: picMonitor (graph) and picYScale (scale labels).
    // Either may be null for a view that shows no graph.
    virtual IHistoryCanvas* MonitorCanvas() = 0;
    virtual IHistoryCanvas* YScaleCanvas() = 0;
    // The canvases changed; repaint them on screen.
    virtual void GraphChanged() = 0;
    // After every point the table, the graph and the statistics labels are
    // brought up to it by `show`, which shows the state as it is when it
    // runs. A view that repaints at a limited rate may run it later (and
    // once for several points); the default runs it at once.
    virtual void ShowPointWhenDue(const std::function<void()>& show) { show(); }
    // Re-evaluate the graph tool-tip at the last known mouse position.
    virtual void RefreshToolTip() = 0;

    // Save-file dialog "Save Results"; returns "" when cancelled.
    virtual QString AskSaveFileName(const QString& initialFolder, const QString& proposedName) = 0;
    // The usage text of the command line.
    virtual void ShowUsage(const QString& text) = 0;
};
