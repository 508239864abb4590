#pragma once

#include <memory>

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
    void RefreshToolTip() override;
    QString AskSaveFileName(const QString& initialFolder, const QString& proposedName) override;
    void ShowUsage(const QString& text) override;

    QAction* Tool(ToolKey key) const;
    bool Busy() const { return busy_; }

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
    bool hookInstalled_ = false;
    bool loaded_ = false;
};
