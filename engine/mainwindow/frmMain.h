#pragma once

#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>

#include "engine/IMainView.h"
#include "engine/ITickSource.h"

class IMailSender;
class MeasurementEngine;
class PictureBox;
class SplitterBar;
class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QScrollBar;
class QStatusBar;
class QTableView;
class QTimer;
class QToolBar;

// The program's only top-level window. It shows what the measurement engine
// reports and forwards the toolbar to it; the run logic lives in the engine.
class frmMain : public QMainWindow, public IMainView {
    Q_OBJECT
  public:
    explicit frmMain(IMailSender* mail, QWidget* parent = nullptr);
    ~frmMain() override;

    // Interactive start: settings, profile, columns, mail, graph; then the
    // stored placement (when it lies on the screen), the minimum size, show.
    void LoadInteractive();

    MeasurementEngine& Engine() { return *engine_; }

    // Lays out the panes inside frHistory for the current splitter position.
    void ArrangePanes();
    // Applies a client-area size to frHistory and its panes (resize handler).
    void ResizeClientArea();
    // Mouse-move handler of picMonitor: remembers the position and sets the
    // tool-tip of the point under it.
    void MonitorMouseMove(int x, int y);
    QString MonitorToolTip() const;

    // Opens the options dialog (modal), then reloads what it may have changed.
    void ShowOptions();
    void ShowAbout();
    void OpenHelp();
    // Before results are thrown away (closing, New, another active profile):
    // when the table holds rows that no file holds, asks Save / Discard /
    // Cancel. True to go on.
    bool ResultsMayGo();
    // The program that opens documents (the guide); empty: xdg-open.
    void setDocumentOpener(const QString& program) { documentOpener_ = program; }

    // IMainView
    void SetStatusText(const QString& text) override;
    void SetLibraryText(const QString& text) override;
    void SetBusy(bool busy) override;
    void SetToolEnabled(ToolKey key, bool enabled) override;
    void SetCaption(const QString& caption) override;
    void SetStatistics(const QString& maxText, const QString& minText,
                       const QString& averageText) override;
    void SetPercentiles(const QString& p50, const QString& p99, const QString& p999) override;
    void SelectLastRow() override;
    void AutoSizeColumns() override;
    void SetScrollBar(int min, int max, int value) override;
    int ScrollValue() const override;
    IHistoryCanvas* MonitorCanvas() override;
    IHistoryCanvas* YScaleCanvas() override;
    void GraphChanged() override;
    void ShowPointWhenDue(const std::function<void()>& show) override;
    void RefreshToolTip() override;
    QString AskSaveFileName(const QString& initialFolder, const QString& proposedName) override;
    void ShowUsage(const QString& text) override;

    QAction* Tool(ToolKey key) const;
    bool Busy() const { return busy_; }
    // Shows what a point left for the next frame now.
    void ShowPendingPoint();

    // The window shows the points at most once a frame (about 60 a second).
    static constexpr int kFrameMs = 16;
    void setFrameInterval(int ms) { frameMs_ = ms; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildToolbar();
    void BuildPanes();
    void BuildStatistics();
    void PlacePercentileLabels();
    void SizerReleased();
    void RestorePlacement();
    void StorePlacement();
    void NoteNormalPlacement();
    void ApplyInitialColumnWidths(int first, int last);
    // Whether the window may show a point now, and else the timer for the next frame.
    bool FrameDue() const;
    void AwaitFrame();
    // A row added between frames is painted with the next one.
    void HoldTableUntilFrame();

    MonotonicTickSource ticks_;
    std::unique_ptr<MeasurementEngine> engine_;

    QWidget* client_ = nullptr;
    QToolBar* tbMenu = nullptr;
    QWidget* frHistory = nullptr;
    PictureBox* picYScale = nullptr;
    PictureBox* picMonitor = nullptr;
    QScrollBar* scrHistory = nullptr;
    SplitterBar* picSizer = nullptr;
    QWidget* picResult = nullptr;
    QTableView* lvResult = nullptr;
    QGroupBox* frStatistics = nullptr;
    QLabel* lMaxValue = nullptr;
    QLabel* lMinValue = nullptr;
    QLabel* lAverage = nullptr;
    QLabel* lP50 = nullptr;
    QLabel* lP99 = nullptr;
    QLabel* lP999 = nullptr;
    QLabel* percentileCaptions_[3] = {};
    QStatusBar* sbInfo = nullptr;
    QLabel* sbPanel1 = nullptr;
    QLabel* sbPanel2 = nullptr;
    QAction* tools_[7] = {};

    QString documentOpener_;
    QPoint lastMouse_{-1, -1};
    // Frame position and size the last time the window was neither maximised
    // nor minimised: what the placement stores.
    QPoint normalPos_;
    QSize normalSize_;
    bool normalSeen_ = false;
    bool mouseSeen_ = false;
    bool busy_ = false;
    // A run at wait 0 makes a point every millisecond: the table, the graph
    // and the labels follow them at most once a frame, the last frame's
    // point at once. The busy pointer shows for a point out longer than a frame.
    int frameMs_ = kFrameMs;
    QElapsedTimer sinceShown_;
    QTimer* frameTimer_ = nullptr;
    std::function<void()> pendingShow_;
    QTimer* busyTimer_ = nullptr;
    bool busyCursor_ = false;
    bool hookInstalled_ = false;
    bool loaded_ = false;
};
