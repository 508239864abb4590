#pragma once

#include <cstdio>
#include <map>
#include <vector>

#include <QString>
#include <QStringList>

#include "engine/IMainView.h"

// The view of unattended runs and tests: remembers everything the engine
// shows. Canvases are optional (none: the graph draws nothing). The usage
// text and problems go to streams when they are set (unattended runs print
// them to stderr).
class HeadlessView : public IMainView {
  public:
    void SetStatusText(const QString& text) override;
    void SetLibraryText(const QString& text) override { libraryText = text; }
    void SetBusy(bool busy) override;
    void SetToolEnabled(ToolKey key, bool enabled) override;
    void SetCaption(const QString& caption) override;
    void SetStatistics(const QString& maxText, const QString& minText,
                       const QString& averageText) override;
    void SetPercentiles(const QString& p50, const QString& p99, const QString& p999) override;
    void ReportProblem(const QString& text) override;
    void SelectLastRow() override { ++selectLastRowCalls; }
    void AutoSizeColumns() override { ++autoSizeCalls; }
    void SetScrollBar(int min, int max, int value) override;
    int ScrollValue() const override { return scrollValue; }
    IHistoryCanvas* MonitorCanvas() override { return monitorCanvas; }
    IHistoryCanvas* YScaleCanvas() override { return yScaleCanvas; }
    void GraphChanged() override { ++graphChangedCalls; }
    void RefreshToolTip() override { ++toolTipRefreshes; }
    QString AskSaveFileName(const QString& initialFolder, const QString& proposedName) override;
    void ShowUsage(const QString& text) override;

    // Enabled state of a toolbar button; -1 when never set.
    int ToolState(ToolKey key) const;
    // The last kStatusTexts status texts, oldest first (long runs would
    // grow the list); kept in a ring, so that a text costs no moving.
    static constexpr int kStatusTexts = 1000;
    QStringList StatusTexts() const;
    QString LastStatus() const;
    void ClearStatusTexts();

    QString libraryText;
    bool busy = false;
    int busyOnCount = 0;
    std::map<ToolKey, bool> tools;
    QString caption;
    QString maxText, minText, averageText;
    QString p50Text, p99Text, p999Text;
    int percentileUpdates = 0;
    // Problems beside the measurement; also printed to problemStream when set.
    QStringList problems;
    FILE* problemStream = nullptr;
    int selectLastRowCalls = 0;
    int autoSizeCalls = 0;
    int scrollMin = 0, scrollMax = 0, scrollValue = 0;
    int graphChangedCalls = 0;
    int toolTipRefreshes = 0;
    IHistoryCanvas* monitorCanvas = nullptr;
    IHistoryCanvas* yScaleCanvas = nullptr;
    // What AskSaveFileName answers ("" = cancelled), and what it was asked.
    QString saveFileAnswer;
    QString askedFolder, askedName;
    int saveDialogs = 0;
    QString usageText;
    int usageShown = 0;
    FILE* usageStream = nullptr;

  private:
    std::vector<QString> statusRing_;
    std::size_t statusNext_ = 0;  // the oldest text once the ring is full
};
