#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "scheduling/Schedule.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The "Scheduling" page of the options dialog: the scheduler's tasks in a
// tree, and buttons to add, delete, edit, refresh and run them.
class SchedulingPage : public QWidget {
    Q_OBJECT
  public:
    explicit SchedulingPage(QWidget* parent);

    // Opening the options dialog: checks the task scheduler service, then
    // enables the page and fills the tree, or says why and disables it.
    void StartupCheck();
    // Refreshes the task list and rebuilds the tree.
    void RefreshList2();
    // The tree, the frame and the task buttons together.
    void SetPageEnabled(bool enabled);

    Schedule& Schedule1() { return schedule_; }
    // The program that new tasks start; the running program by default.
    void setProgramPath(const QString& path) { programPath_ = path; }
    // How long End Task and Delete wait for a run to end.
    void setRunEndTimeout(int milliseconds) { runEndTimeoutMs_ = milliseconds; }
    // The program that opens the results folder; empty: xdg-open.
    void setFolderOpener(const QString& program) { folderOpener_ = program; }
    // Looks whether a task's run began or ended, and rebuilds the tree then.
    void WatchRuns();

  private:
    void cmdNew_Click();
    void cmdDelete_Click();
    void cmdProps_Click();
    void cmdRun_Click();
    void cmdEnd_Click();
    void cmdOpenResults_Click();
    void UpdateEndButton();
    // Ends the task's run, the wait cursor up; false (after saying why) when
    // it did not end.
    bool EndRun(Job& job);
    // The running tasks, as the tree shows them.
    QStringList RunningTasks();
    // Steps 1 and 2 of finding the task: the selected entry, or none after
    // the message (nothing selected) or silently (an empty text).
    QTreeWidgetItem* SelectedEntry();
    // Step 3: the task of the entry; none for a line two levels down.
    std::optional<QString> TaskNameOf(QTreeWidgetItem* entry) const;
    // Calls `action` with the entry's task, if it names one; its errors are
    // swallowed.
    void ForTaskOf(QTreeWidgetItem* entry, const std::function<void(const QString&)>& action);
    void AddJob(Job& job);
    void BuildResultsRow();

    Schedule schedule_;
    QString programPath_;
    QString folderOpener_;
    int runEndTimeoutMs_ = 30000;
    QStringList shownRunning_;
    QGroupBox* frScheduleTask = nullptr;
    QTreeWidget* tvView = nullptr;
    QPushButton* cmdNew = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdProps = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdRun = nullptr;
    QPushButton* cmdEnd = nullptr;
    QLineEdit* txtResultsFolder = nullptr;
    QPushButton* cmdOpenResults = nullptr;
};

// The names of the flags set, each followed by " - ", in the page's order.
QString FlagsText(uint32_t flags);
