// frmMain as the engine's view (IMainView): the status bar, the toolbar, the
// labels, the table and the graph, and the pacing of shown points to frames.
#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include "engine/mainwindow/PictureBox.h"
#include "engine/mainwindow/frmMain.h"
#include "periphery/DialogMessages.h"

void frmMain::SetStatusText(const QString& text) {
    sbPanel1->setText(text);
}

// An empty text hides the panel altogether, so the status bar shows no blank field.
void frmMain::SetLibraryText(const QString& text) {
    sbPanel2->setText(text);
    sbPanel2->setVisible(!text.isEmpty());
}

// Only a change of state acts: a second true does not restart busyTimer_, and a second false has
// nothing to undo.
void frmMain::SetBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy) {
        busyTimer_->start();
        return;
    }
    busyTimer_->stop();
    // restoreOverrideCursor takes one entry off Qt's stack of cursors, so it runs only while
    // busyCursor_ says that there is one to take off.
    if (busyCursor_) {
        busyCursor_ = false;
        QApplication::restoreOverrideCursor();
    }
}

void frmMain::SetToolEnabled(ToolKey key, bool enabled) {
    Tool(key)->setEnabled(enabled);
}

void frmMain::SetCaption(const QString& caption) {
    setWindowTitle(caption);
}

void frmMain::SetStatistics(const QString& maxText, const QString& minText,
                            const QString& averageText) {
    lMaxValue->setText(maxText);
    lMinValue->setText(minText);
    lAverage->setText(averageText);
}

void frmMain::SetPercentiles(const QString& p50, const QString& p99, const QString& p999) {
    lP50->setText(p50);
    lP99->setText(p99);
    lP999->setText(p999);
}

void frmMain::SelectLastRow() {
    auto* model = lvResult->model();
    const int last = model->rowCount() - 1;
    if (last < 0)
        return;
    // Without columns there is no valid index to select or scroll to, so the view is just moved to
    // its end.
    if (model->columnCount() > 0) {
        lvResult->selectRow(last);
        lvResult->scrollTo(model->index(last, 0), QAbstractItemView::EnsureVisible);
    } else {
        lvResult->scrollToBottom();
    }
}

void frmMain::AutoSizeColumns() {
    // Header text or widest cell, whichever is wider; the initial width of
    // the header's size hint does not count here.
    QHeaderView* header = lvResult->horizontalHeader();
    const QFontMetrics fm(header->font());
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    auto* model = lvResult->model();
    // sizeHintForColumn is public in QAbstractItemView but protected in QTableView, hence the call
    // through the base class.
    const QAbstractItemView* view = lvResult;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString text = model->headerData(c, Qt::Horizontal).toString();
        // A header text of 60 pixels with a margin of 4 on each side needs 60 + 8 + 8 = 76; a
        // widest cell of 90 would win over it.
        const int headerWidth = fm.horizontalAdvance(text) + margin + 8;
        lvResult->setColumnWidth(c, qMax(headerWidth, view->sizeHintForColumn(c)));
    }
}

void frmMain::SetScrollBar(int min, int max, int value) {
    scrHistory->setRange(min, max);
    scrHistory->setValue(value);
}

int frmMain::ScrollValue() const {
    return scrHistory->value();
}

IHistoryCanvas* frmMain::MonitorCanvas() {
    return picMonitor;
}

IHistoryCanvas* frmMain::YScaleCanvas() {
    return picYScale;
}

void frmMain::GraphChanged() {
    picMonitor->update();
    picYScale->update();
}

// True when no frame is being waited for and either nothing was shown yet or frameMs_ has passed
// since. With frameMs_ at 40, a point 25 ms after the last one is not due.
bool frmMain::FrameDue() const {
    return !frameTimer_->isActive() && (!sinceShown_.isValid() || sinceShown_.elapsed() >= frameMs_);
}

// Starts the timer for what is left of the frame: 40 - 25 = 15 ms, or 0 if the time ran out
// meanwhile. Call it only after FrameDue said false: then the timer already runs or sinceShown_ is
// valid, which elapsed() needs.
void frmMain::AwaitFrame() {
    if (!frameTimer_->isActive())
        frameTimer_->start(static_cast<int>(std::max<qint64>(0, frameMs_ - sinceShown_.elapsed())));
}

// Stops the table from painting while rows are added faster than frames; ShowPendingPoint turns
// painting on again, whether or not a point is pending.
void frmMain::HoldTableUntilFrame() {
    if (FrameDue())
        return;
    if (lvResult->updatesEnabled())
        lvResult->setUpdatesEnabled(false);
    AwaitFrame();
}

// Draws at once or keeps the call for the next frame. A newer call replaces the kept one, so of
// several points within one frame just the last is drawn.
void frmMain::ShowPointWhenDue(const std::function<void()>& show) {
    if (!FrameDue()) {
        pendingShow_ = show;
        AwaitFrame();
        return;
    }
    show();
    sinceShown_.start();
}

void frmMain::ShowPendingPoint() {
    // While the timer is active FrameDue says false, so it is stopped before anything is shown.
    frameTimer_->stop();
    // pendingShow_ is emptied before the call, so a point that show() itself might leave pending
    // is not wiped afterwards.
    if (const std::function<void()> show = std::exchange(pendingShow_, nullptr)) {
        show();
        sinceShown_.start();
    }
    if (!lvResult->updatesEnabled())
        lvResult->setUpdatesEnabled(true);  // paints the rows held back
}

// Repeats the last mouse position, so that the tip follows a graph that changes under a resting
// mouse.
void frmMain::RefreshToolTip() {
    if (mouseSeen_)
        MonitorMouseMove(lastMouse_.x(), lastMouse_.y());
}

// Returns a null string when the dialog is cancelled or no file is selected.
QString frmMain::AskSaveFileName(const QString& initialFolder, const QString& proposedName) {
    QFileDialog dialog(this, QStringLiteral("Save Results"), initialFolder);
    dialog.setObjectName(QStringLiteral("dlgSaveResults"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    // Added to a name typed without a suffix: "run1" comes back as "run1.txt".
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void frmMain::ShowUsage(const QString& text) {
    QMessageBox::information(this, DialogMessages::ProgramTitle(), text);
}
