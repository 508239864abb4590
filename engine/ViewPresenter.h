#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class IMainView;
class ResponseStatistics;
class SettingsSession;
class clsHistoryMonitor;

// What the view shows beside the table: the caption, the graph with its
// colours and Y scale, the scroll bar, and the statistics and percentile
// labels. The texts of the extremes and the average are kept here, for the
// mail and the results file too.
class ViewPresenter {
  public:
    static constexpr const char* kProgramName = "kavelin";

    ViewPresenter(IMainView& view, const SettingsSession& session,
                  const ResponseStatistics& statistics);
    ~ViewPresenter();

    clsHistoryMonitor& History() { return *history_; }
    // A new, empty graph on the view's canvas.
    void NewHistory();
    void ShowActiveProfileCaption();
    void SetGraphColors();
    void DrawYScale();
    // The graph follows the profile's number of shown intervals.
    void FollowShownIntervals();

    // A measured point: the graph and the statistics texts; the view shows
    // them when it is due (IMainView::ShowPointWhenDue).
    void ShowPoint(uint32_t responseMs, int64_t localSecs);
    // The percentile labels after a point was recorded: at most twice a
    // second, the last refresh of a burst when it has passed.
    void RefreshPercentiles();
    // After a Clear: a new graph and its scale.
    void ClearGraph();
    // After a Clear: the scroll bar, the statistics and the percentiles.
    void ClearFigures();
    // After the options dialog: caption, colours, scale and the graph where
    // the scroll bar is.
    void ShowReloadedProfile();
    // The scroll bar of the graph moved.
    void Scroll(int value);
    // The first point of a run sizes the table's columns.
    void setAutoSizeDue(bool due) { autoSizeDue_ = due; }
    void AutoSizeIfDue();

    const QString& MaxText() const { return maxText_; }
    const QString& MinText() const { return minText_; }
    const QString& AverageText() const { return averageText_; }

  private:
    // The table's last row selected, the graph, its scale and the labels as
    // they are now.
    void ShowLatestPoint();
    void PublishPercentiles();

    IMainView& view_;
    const SettingsSession& session_;
    const ResponseStatistics& statistics_;
    std::unique_ptr<clsHistoryMonitor> history_;
    std::function<void()> showLatestPoint_;
    QString maxText_, minText_, averageText_;
    int32_t shownMax_ = 0, shownMin_ = 0;
    bool autoSizeDue_ = false;
    // Runs only while a refresh is due that came too soon after the last
    // one: a probe that waits long between points never wakes for it.
    QTimer percentileTimer_;
    bool percentilesDue_ = false;
    QElapsedTimer sincePercentiles_;  // since the last refresh; invalid after Clear
};
