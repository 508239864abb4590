#include "engine/mainwindow/frmMain.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include "engine/MeasurementEngine.h"
#include "engine/ResultTableModel.h"
#include "engine/clsHistoryMonitor.h"
#include "engine/mainwindow/ArrangePanes.h"
#include "engine/mainwindow/PictureBox.h"
#include "engine/mainwindow/SplitterBar.h"
#include "engine/mainwindow/ToolIcons.h"
#include "options/dialog/frmOptions.h"
#include "periphery/AppIcon.h"
#include "periphery/DialogMessages.h"
#include "periphery/HelpPage.h"
#include "periphery/frmAbout.h"
#include "periphery/modShellExecute.h"
#include "periphery/modSubcass.h"

namespace {

// One toolbar button. The name becomes the action's object name; an ampersand in the caption marks
// the letter used for its Alt shortcut.
struct ToolSpec {
    ToolKey key;
    const char* name;
    const char* caption;
};

// BuildToolbar stores row i in tools_[i], while Tool() looks an action up by the key's numeric
// value. The rows must therefore stand in the order of the ToolKey values, counted from 0; a row
// out of place would enable and trigger the wrong button. A new row also needs a larger tools_
// array and loop limit.
constexpr ToolSpec kTools[] = {
    {ToolKey::keyOptions, "keyOptions", "&Options"}, {ToolKey::keyStart, "keyStart", "Start"},
    {ToolKey::keyPause, "keyPause", "Stop"},         {ToolKey::keyNew, "keyNew", "&New"},
    {ToolKey::keySave, "keySave", "Save"},           {ToolKey::keyAbout, "keyAbout", "&About"},
    {ToolKey::keyHelp, "keyHelp", "&Help"},
};

// The captions without an access key get a key of their own.
struct ToolKeySpec {
    ToolKey key;
    QKeyCombination keys;
};
constexpr ToolKeySpec kToolKeys[] = {
    {ToolKey::keyStart, QKeyCombination(Qt::Key_F5)},
    {ToolKey::keyPause, Qt::SHIFT | Qt::Key_F5},
    {ToolKey::keySave, Qt::CTRL | Qt::Key_S},
};

// Design size of the window before any placement is restored.
constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 540;

}  // namespace

frmMain::frmMain(IMailSender* mail, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(AppIcon());
    engine_ = std::make_unique<MeasurementEngine>(*this, mail, ticks_, this);

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(client_);
    BuildToolbar();
    BuildPanes();

    sbInfo = new QStatusBar(this);
    sbInfo->setObjectName(QStringLiteral("sbInfo"));
    sbPanel1 = new QLabel(sbInfo);
    sbPanel1->setObjectName(QStringLiteral("sbInfoPanel1"));
    sbInfo->addWidget(sbPanel1, 1);
    // Names the library that serves, for as long as it does: nobody mistakes
    // the built-in queue manager for IBM MQ.
    sbPanel2 = new QLabel(sbInfo);
    sbPanel2->setObjectName(QStringLiteral("sbInfoPanel2"));
    sbPanel2->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    sbPanel2->hide();  // until the first connect has loaded a library
    sbInfo->addPermanentWidget(sbPanel2);
    setStatusBar(sbInfo);

    resize(kDesignWidth, kDesignHeight);

    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, &frmMain::ShowPendingPoint);
    busyTimer_ = new QTimer(this);
    busyTimer_->setSingleShot(true);
    busyTimer_->setInterval(kFrameMs);
    connect(busyTimer_, &QTimer::timeout, this, [this] {
        if (busy_ && !busyCursor_) {
            busyCursor_ = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    });
    // Rows come faster than frames: the table paints them once a frame.
    connect(&engine_->Results(), &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this] { HoldTableUntilFrame(); });
    // The end of a run shows its last point at once.
    connect(engine_.get(), &MeasurementEngine::runStateChanged, this, [this](bool running) {
        if (!running)
            ShowPendingPoint();
    });
}

// The widgets outlive this body, since the base class deletes them later. The table therefore has
// to let go of the engine's model here, before the engine is destroyed.
frmMain::~frmMain() {
    // The view goes before the engine: nothing may call back into it after.
    if (engine_)
        engine_->disconnect(this);
    lvResult->setModel(nullptr);
    engine_.reset();
}

void frmMain::BuildToolbar() {
    tbMenu = new QToolBar(client_);
    tbMenu->setObjectName(QStringLiteral("tbMenu"));
    tbMenu->setMovable(false);
    tbMenu->setFloatable(false);
    tbMenu->setIconSize(QSize(24, 24));
    tbMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (int i = 0; i < 7; ++i) {
        const ToolSpec& spec = kTools[i];
        auto* action = new QAction(ToolIcon(spec.key), QString::fromLatin1(spec.caption), this);
        action->setObjectName(QString::fromLatin1(spec.name));
        // A tool button shows its caption without the ampersand and registers
        // no access key of its own, so the action carries it.
        action->setShortcut(QKeySequence::mnemonic(action->text()));
        tbMenu->addAction(action);
        // Tab reaches the toolbar too (Qt's tool buttons take no focus).
        tbMenu->widgetForAction(action)->setFocusPolicy(Qt::TabFocus);
        tools_[i] = action;
    }
    for (const ToolKeySpec& k : kToolKeys) {
        QAction* action = Tool(k.key);
        const QKeySequence sequence(k.keys);
        action->setShortcut(sequence);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(action->text() + QStringLiteral(" (") +
                           sequence.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
    // Before the first run there is nothing to stop and nothing to save.
    Tool(ToolKey::keyPause)->setEnabled(false);
    Tool(ToolKey::keySave)->setEnabled(false);
    connect(Tool(ToolKey::keyOptions), &QAction::triggered, this, &frmMain::ShowOptions);
    connect(Tool(ToolKey::keyStart), &QAction::triggered, this, [this] { engine_->Start(); });
    connect(Tool(ToolKey::keyPause), &QAction::triggered, this, [this] { engine_->Pause(); });
    connect(Tool(ToolKey::keyNew), &QAction::triggered, this, [this] {
        if (ResultsMayGo())
            engine_->NewResults();
    });
    connect(Tool(ToolKey::keySave), &QAction::triggered, this, [this] { engine_->SaveToFile(); });
    connect(Tool(ToolKey::keyAbout), &QAction::triggered, this, &frmMain::ShowAbout);
    connect(Tool(ToolKey::keyHelp), &QAction::triggered, this, &frmMain::OpenHelp);
}

// Needs a live engine_ for the model and its signals. The geometry given to picSizer is more than
// a placeholder: ArrangePanes reads its y as the splitter position, so this sets the first split.
void frmMain::BuildPanes() {
    frHistory = new QWidget(client_);
    frHistory->setObjectName(QStringLiteral("frHistory"));

    picYScale = new PictureBox(frHistory);
    picYScale->setObjectName(QStringLiteral("picYScale"));
    picYScale->SetBackColor(0x000000);
    picYScale->SetForeColor(0x00FFFF);

    picMonitor = new PictureBox(frHistory);
    picMonitor->setObjectName(QStringLiteral("picMonitor"));
    picMonitor->SetBackColor(0x000000);
    connect(
        picMonitor, &PictureBox::mouseMoved, this,
        [this](int x, int y, Qt::MouseButtons, Qt::KeyboardModifiers) { MonitorMouseMove(x, y); });

    scrHistory = new QScrollBar(Qt::Horizontal, frHistory);
    scrHistory->setObjectName(QStringLiteral("scrHistory"));
    // An empty range until SetScrollBar gives the real one.
    scrHistory->setRange(0, 0);
    scrHistory->setPageStep(5);
    // Fires for changes made in code as well as by the user, so SetScrollBar also leads back into
    // the engine's OnScrollChanged.
    connect(scrHistory, &QScrollBar::valueChanged, this,
            [this](int value) { engine_->OnScrollChanged(value); });

    picSizer = new SplitterBar(client_, frHistory);
    picSizer->setGeometry(0, PaneMetrics::DesignSizerTop, kDesignWidth, PaneMetrics::SizerHeight);
    connect(picSizer, &SplitterBar::dragFinished, this, &frmMain::SizerReleased);

    picResult = new QWidget(frHistory);
    picResult->setObjectName(QStringLiteral("picResult"));

    lvResult = new QTableView(picResult);
    lvResult->setObjectName(QStringLiteral("lvResult"));
    lvResult->setModel(&engine_->Results());
    // Selection is by whole rows, one at a time, which is what SelectLastRow relies on to mark the
    // newest result.
    lvResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvResult->setSelectionMode(QAbstractItemView::SingleSelection);
    lvResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvResult->setShowGrid(false);
    lvResult->setWordWrap(false);
    lvResult->verticalHeader()->hide();
    // Fixed row heights keep appending cheap however many rows the table holds.
    lvResult->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvResult->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    lvResult->horizontalHeader()->setHighlightSections(false);
    lvResult->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvResult->horizontalHeader()->setStretchLastSection(false);
    // Connected after setModel on purpose: slots run in the order of connection, so the header has
    // already added its new sections when their widths are set. Columns present before this point
    // would not be reported.
    connect(
        &engine_->Results(), &QAbstractItemModel::columnsInserted, this,
        [this](const QModelIndex&, int first, int last) { ApplyInitialColumnWidths(first, last); });

    BuildStatistics();
}

// Creates six rows of caption and value. The three arrays run in parallel, and values holds the
// addresses of the member pointers so that the loop can fill them in.
void frmMain::BuildStatistics() {
    frStatistics = new QGroupBox(QStringLiteral("Statistics"), picResult);
    frStatistics->setObjectName(QStringLiteral("frStatistics"));
    // The percentiles go below the first three, which keep their places.
    const char* captions[] = {"Max Value", "Min Value", "Average", "p50", "p99", "p99.9"};
    const char* names[] = {"lMaxValue", "lMinValue", "lAverage", "lP50", "lP99", "lP999"};
    QLabel** values[] = {&lMaxValue, &lMinValue, &lAverage, &lP50, &lP99, &lP999};
    // With a font 16 pixels high, line is 26: the rows start at 24, 50, 76 and so on, and each
    // label is 20 high, which leaves a gap of 6.
    const int line = QFontMetrics(font()).height() + 10;
    for (int i = 0; i < 6; ++i) {
        const int y = 24 + i * line;
        auto* caption = new QLabel(QString::fromLatin1(captions[i]), frStatistics);
        caption->setGeometry(8, y, 64, line - 6);
        // Rows 3 to 5 are the percentiles; their captions are kept as 0 to 2 because
        // PlacePercentileLabels moves them later.
        if (i >= 3)
            percentileCaptions_[i - 3] = caption;
        auto* value = new QLabel(frStatistics);
        value->setObjectName(QString::fromLatin1(names[i]));
        // 82 is the left edge of 74 plus a margin of 8 on the right.
        value->setGeometry(74, y, PaneMetrics::StatisticsWidth - 82, line - 6);
        value->setFrameStyle(QFrame::Box | QFrame::Plain);
        value->setAutoFillBackground(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMargin(2);
        QPalette p = value->palette();
        // The label is disabled below, and a disabled widget paints with its own colour group.
        // White is set for all three groups so that the box does not turn grey.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::Window, Qt::white);
        value->setPalette(p);
        value->setFocusPolicy(Qt::NoFocus);
        value->setEnabled(false);
        *values[i] = value;
    }
    PlacePercentileLabels();
}

// The percentile rows keep the spacing of the rows above when the frame is
// tall enough, and close up (down to their text's height) when it is not, so
// that they still show at the smallest window size.
void frmMain::PlacePercentileLabels() {
    // Must run after frStatistics has its new height, and after BuildStatistics has placed
    // lAverage, whose lower edge is the starting point.
    const int text = QFontMetrics(font()).height();
    const int line = text + 10;
    // QRect::bottom() is the last row of pixels inside, hence the 1; the 6 is the usual gap. With
    // a 16 pixel font lAverage covers 76 to 95, so top is 102, the same place BuildStatistics
    // gives the fourth row.
    const int top = lAverage->geometry().bottom() + 1 + 6;
    const int room = frStatistics->height() - 4 - top;
    // With that font the step lies between 22 and 26. A frame 176 high leaves room for 70, a third
    // of which is 23, so the rows start at 102, 125 and 148. In a lower frame the step stays at
    // 22, which keeps the 20 pixel labels from overlapping.
    const int step = std::clamp(room / 3, text + 6, line);
    QLabel* values[] = {lP50, lP99, lP999};
    for (int i = 0; i < 3; ++i) {
        const int y = top + i * step;
        percentileCaptions_[i]->setGeometry(8, y, 64, line - 6);
        values[i]->setGeometry(74, y, PaneMetrics::StatisticsWidth - 82, line - 6);
    }
}

// Takes the width from the model's size hint for each new column, last included. A column without
// a positive hint keeps the width the header gave it.
void frmMain::ApplyInitialColumnWidths(int first, int last) {
    auto* model = lvResult->model();
    for (int c = first; c <= last; ++c) {
        const QVariant hint = model->headerData(c, Qt::Horizontal, Qt::SizeHintRole);
        if (hint.canConvert<QSize>() && hint.toSize().width() > 0)
            lvResult->setColumnWidth(c, hint.toSize().width());
    }
}

QAction* frmMain::Tool(ToolKey key) const {
    return tools_[static_cast<int>(key)];
}

// InteractiveStart goes first because RestorePlacement reads the engine's settings. loaded_ is set
// before show(), so a close from then on stores the placement. The panes are arranged once more
// after show(), when the client area has its real size.
void frmMain::LoadInteractive() {
    engine_->InteractiveStart();
    RestorePlacement();
    InstallMinimumSizeHook(this);
    hookInstalled_ = true;
    loaded_ = true;
    show();
    ResizeClientArea();
}

void frmMain::RestorePlacement() {
    const AppSettings& s = engine_->Settings();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->virtualGeometry() : QRect(0, 0, 0, 0);
    // The stored corner is compared with the width and height of the whole virtual desktop. On one
    // of 1920 by 1080 a Left of 2000 fails, and the window keeps its design size and default
    // position.
    if (s.Left < desk.width() && s.Top < desk.height()) {
        move(s.Left, s.Top);
        resize(s.Width, s.Height);
    }
}

// Runs at every move and resize. While the window is maximised, minimised or full-screen it leaves
// the last normal values alone, so these are what StorePlacement finds.
void frmMain::NoteNormalPlacement() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    normalPos_ = pos();  // the frame's top-left corner, as RestorePlacement moves it
    normalSize_ = size();
    normalSeen_ = true;
}

void frmMain::StorePlacement() {
    // Maximised or minimised, the geometry Qt keeps is the inner one; stored, it would
    // reopen the window lower by the height of its title bar at every such close.
    NoteNormalPlacement();
    AppSettings& s = engine_->Settings();
    // The current geometry is used only if the window was never seen in its normal state.
    const QPoint pos = normalSeen_ ? normalPos_ : this->pos();
    const QSize size = normalSeen_ ? normalSize_ : this->size();
    s.Top = pos.y();
    s.Left = pos.x();
    s.Height = size.height();
    s.Width = size.width();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    NoteNormalPlacement();
    // ArrangePanes writes the splitter's position back, so a layout for a minimised size could
    // move the splitter for good.
    if (!isMinimized())
        ResizeClientArea();
}

void frmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    NoteNormalPlacement();
}

// The order matters: ArrangePanes reads the size of frHistory, which is set here first. The
// splitter gets only its new width; its y is the user's choice and stays.
void frmMain::ResizeClientArea() {
    const int w = client_->width();
    const int h = client_->height();
    tbMenu->setGeometry(0, 0, w, PaneMetrics::ToolbarHeight);
    frHistory->setGeometry(HistoryFrameRect(w, h));
    picSizer->setGeometry(picSizer->x(), picSizer->y(), w, PaneMetrics::SizerHeight);
    ArrangePanes();
}

// The splitter's y is both input and output: the position the layout returns is the one the next
// call starts from.
void frmMain::ArrangePanes() {
    // In a very small window a pane's computed size can fall below zero; it then becomes 0 and the
    // corner stays where it is.
    const auto nonNegative = [](QRect r) {
        return QRect(r.x(), r.y(), qMax(0, r.width()), qMax(0, r.height()));
    };
    // The leading :: picks the free function, which this method's own name would otherwise hide.
    const PaneLayout l = ::ArrangePanes(frHistory->width(), frHistory->height(), picSizer->y());
    picSizer->setGeometry(nonNegative(l.sizer));
    picMonitor->setGeometry(nonNegative(l.monitor));
    scrHistory->setGeometry(nonNegative(l.scroll));
    // The scale has the graph's height, but its widget reaches down beside
    // the scroll bar so that the label of 0, centred on the bottom line,
    // shows whole.
    const QRect scale = nonNegative(l.yScale);
    picYScale->SetDrawingHeight(scale.height());
    picYScale->setGeometry(scale.adjusted(0, 0, 0, PaneMetrics::ScrollHeight));
    picResult->setGeometry(nonNegative(l.result));
    frStatistics->setGeometry(nonNegative(l.statistics));
    PlacePercentileLabels();
    lvResult->setGeometry(nonNegative(l.list));
    // Only now, since the graph has to be drawn at the size picMonitor was just given.
    engine_->History().RefreshHistory(scrHistory->value());
    // The scale's picture starts empty at every new size, like the graph's.
    engine_->DrawYScale();
    GraphChanged();
}

void frmMain::SizerReleased() {
    ArrangePanes();
    engine_->DrawYScale();
    picYScale->update();
}

// GetTime answers "-1" and GetPoint -1 where there is no point. Either one leaves the tip empty,
// which also removes a tip still on show.
void frmMain::MonitorMouseMove(int x, int y) {
    lastMouse_ = QPoint(x, y);
    mouseSeen_ = true;
    const clsHistoryMonitor& h = engine_->History();
    const QString t = h.GetTime(scrHistory->value(), x, y);
    const int32_t v = h.GetPoint(scrHistory->value(), x, y);
    const QString tip = (t != QLatin1String("-1") && v != -1)
                            ? t + QStringLiteral(" : ") + QString::number(v) + QStringLiteral(" ms")
                            : QString();
    picMonitor->setToolTip(tip);
    // RefreshToolTip repeats an old position, and the pointer may have left the graph since. The
    // stored tip is updated in any case, but it pops up only while the pointer is there.
    if (picMonitor->underMouse()) {
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(picMonitor->mapToGlobal(lastMouse_), tip, picMonitor);
    }
}

QString frmMain::MonitorToolTip() const {
    return picMonitor->toolTip();
}

void frmMain::ShowOptions() {
    ShowPendingPoint();
    frmOptions dialog(engine_->Settings(), engine_->ActiveProfile(), this);
    dialog.SetResultsGuard([this] { return ResultsMayGo(); });
    dialog.exec();
    engine_->AfterOptionsDialog();
    GraphChanged();
}

void frmMain::ShowAbout() {
    frmAbout about(this);
    about.exec();
}

void frmMain::OpenHelp() {
    const QString guide = HelpPagePath();
    const LaunchResult opened = LaunchDocument(guide, ShowMode::Normal, QString(), QString(),
                                               QStringLiteral("open"), this, documentOpener_);
    // Where nothing opens web pages (no xdg-open), the user can still go there.
    if (!opened.ok)
        DialogMessages::Inform(this, QStringLiteral("The user guide could not be opened (%1). It "
                                                    "is at:\n%2")
                                         .arg(opened.message.trimmed(), guide));
}

bool frmMain::ResultsMayGo() {
    if (!engine_->HasUnsavedResults() || engine_->State().ScheduledRun)
        return true;
    const auto answer = DialogMessages::Ask(
        this,
        QStringLiteral("The result table holds results that are not saved in any file. Save them "
                       "before they are cleared?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    // A file dialog cancelled, or a file that could not be written, keeps them.
    return engine_->SaveToFile() && !engine_->HasUnsavedResults();
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Closes at once, whatever the MQ thread does: a point that is out is
    // discarded, and the placement and settings are stored first.
    if (loaded_ && !ResultsMayGo()) {
        event->ignore();
        return;
    }
    if (loaded_) {
        if (hookInstalled_) {
            RemoveMinimumSizeHook(this);
            hookInstalled_ = false;
        }
        StorePlacement();
        engine_->Unload();
        loaded_ = false;
    }
    SetBusy(false);
    event->accept();
}
