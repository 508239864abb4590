#include "scheduling/page/SchedulingPage.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "periphery/DialogMessages.h"
#include "periphery/modShellExecute.h"
#include "scheduling/SchedulerError.h"
#include "scheduling/TaskParameters.h"
#include "scheduling/TaskRunControl.h"
#include "scheduling/clsService.h"
#include "scheduling/page/EndRunInteractive.h"
#include "scheduling/page/frmNewTask.h"
#include "scheduling/page/frmTaskProperties.h"
#include "settings/Paths.h"

namespace {

constexpr int kKeyRole = Qt::UserRole;
// How often the page looks whether a run began or ended.
constexpr int kRunWatchMs = 1000;
const QString kSeparator = QStringLiteral(" - ");

// One bit of a job's flags and the label shown for it. The table is sorted by label, not by bit,
// and FlagsText keeps that order. No label may contain " - ", because AddJob splits the text
// there.
struct FlagName {
    uint32_t bit;
    const char* name;
};
const FlagName kFlagNames[] = {
    {2, "Delete When Done"},
    {4, "Disabled"},
    {64, "Don't Start If On Batteries"},
    {512, "Hidden"},
    {1, "Interactive"},
    {128, "Kill If Going On Batteries"},
    {32, "Kill On Idle End"},
    {16, "Start Only If Idle"},
};

// Shows the wait cursor for the length of a scope. Qt stacks override cursors, so one restore must
// follow one set; the destructor sees to that even when an exception leaves the scope.
class WaitCursor {
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Adds a line below the parent, which owns it from then on. The icon is also a mark: the expand
// and collapse handlers change the icon of lines that already have one.
QTreeWidgetItem* Add(QTreeWidgetItem* parent, const QString& text, const QString& key = {},
                     const QIcon& icon = {}) {
    auto* item = new QTreeWidgetItem(parent, {text});
    if (!key.isEmpty())
        item->setData(0, kKeyRole, key);
    if (!icon.isNull())
        item->setIcon(0, icon);
    return item;
}

}  // namespace

// Flags 6 (2 + 4) give "Delete When Done - Disabled - ", with the separator at the end too. Bits
// without a label add nothing, so a nonzero value can still give an empty text.
QString FlagsText(uint32_t flags) {
    QString text;
    for (const FlagName& f : kFlagNames) {
        if (flags & f.bit)
            text += QLatin1String(f.name) + kSeparator;
    }
    return text;
}

SchedulingPage::SchedulingPage(QWidget* parent) : QWidget(parent), programPath_(CommandPath()) {
    setObjectName(QStringLiteral("SchedulingPage"));
    InstallTaskPropertyEditor();

    frScheduleTask = new QGroupBox(QStringLiteral("Scheduled Tasks"), this);
    frScheduleTask->setObjectName(QStringLiteral("frScheduleTask"));
    tvView = new QTreeWidget(frScheduleTask);
    tvView->setObjectName(QStringLiteral("tvView"));
    tvView->setHeaderHidden(true);
    tvView->setColumnCount(1);
    tvView->setRootIsDecorated(true);
    auto* frame = new QVBoxLayout(frScheduleTask);
    frame->addWidget(tvView);

    const auto button = [this](QPushButton*& b, const char* name, const char* caption,
                               const char* tip) {
        b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QLatin1String(tip));
    };
    button(cmdNew, "cmdNew", "&Add New", "Adds a new task");
    button(cmdDelete, "cmdDelete", "&Delete", "Deletes selected task");
    button(cmdProps, "cmdProps", "&Properties", "Shows properties on selected task");
    button(cmdRefresh, "cmdRefresh", "&Refresh", "Refresh task list");
    // Alt+R belongs to Refresh.
    button(cmdRun, "cmdRun", "R&un Task", "Run the selected task");
    button(cmdEnd, "cmdEnd", "&End Task",
           "Ends the run of the selected task; the run writes its results file");
    cmdEnd->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdNew, cmdDelete, cmdProps, cmdRefresh, cmdRun, cmdEnd})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frScheduleTask, 1);
    layout->addLayout(buttons);
    BuildResultsRow();

    connect(cmdNew, &QPushButton::clicked, this, &SchedulingPage::cmdNew_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &SchedulingPage::cmdDelete_Click);
    connect(cmdProps, &QPushButton::clicked, this, &SchedulingPage::cmdProps_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &SchedulingPage::RefreshList2);
    connect(cmdRun, &QPushButton::clicked, this, &SchedulingPage::cmdRun_Click);
    connect(cmdEnd, &QPushButton::clicked, this, &SchedulingPage::cmdEnd_Click);
    connect(tvView, &QTreeWidget::itemSelectionChanged, this, &SchedulingPage::UpdateEndButton);
    const QIcon expanded = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon collapsed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    connect(tvView, &QTreeWidget::itemExpanded, this, [expanded](QTreeWidgetItem* item) {
        if (!item->icon(0).isNull())
            item->setIcon(0, expanded);
    });
    connect(tvView, &QTreeWidget::itemCollapsed, this, [collapsed](QTreeWidgetItem* item) {
        if (!item->icon(0).isNull())
            item->setIcon(0, collapsed);
    });

    // The list exists before the dialog's own start-up code runs.
    schedule_.Refresh();

    // A run that cron starts or that ends by itself shows without a Refresh.
    auto* watch = new QTimer(this);
    watch->setInterval(kRunWatchMs);
    connect(watch, &QTimer::timeout, this, [this] {
        if (isVisible() && tvView->isEnabled())
            WatchRuns();
    });
    watch->start();
}

void SchedulingPage::BuildResultsRow() {
    txtResultsFolder = new QLineEdit(DataFolder(), this);
    txtResultsFolder->setObjectName(QStringLiteral("txtResultsFolder"));
    txtResultsFolder->setReadOnly(true);
    txtResultsFolder->setToolTip(
        QStringLiteral("Scheduled runs write their results files and autosaves here"));
    auto* label = new QLabel(QStringLiteral("Results folder :"), this);
    label->setBuddy(txtResultsFolder);
    cmdOpenResults = new QPushButton(QStringLiteral("&Show Folder"), this);
    cmdOpenResults->setObjectName(QStringLiteral("cmdOpenResults"));
    cmdOpenResults->setToolTip(QStringLiteral("Opens the results folder"));
    cmdOpenResults->setAutoDefault(false);
    connect(cmdOpenResults, &QPushButton::clicked, this, &SchedulingPage::cmdOpenResults_Click);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(txtResultsFolder, 1);
    row->addWidget(cmdOpenResults);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void SchedulingPage::SetPageEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{frScheduleTask, tvView, cmdNew, cmdDelete,
                                                      cmdProps, cmdRefresh, cmdRun})
        w->setEnabled(enabled);
    if (enabled)
        UpdateEndButton();
    else
        cmdEnd->setEnabled(false);
}

void SchedulingPage::StartupCheck() {
    try {
        clsService service;
        service.QueryService(QStringLiteral("Task Scheduler"));
        // Existence is asked first: for a service that is not there, QueryService leaves the
        // running state unset. Both early returns also skip the fill, so the schedule is not read
        // again on a disabled page.
        if (!service.ServiceExist()) {
            DialogMessages::Inform(
                this, QStringLiteral("Task Scheduler not installed! Disabling Task Scheduling..."));
            SetPageEnabled(false);
            return;
        }
        if (!service.IsRunning()) {
            DialogMessages::Inform(this, QStringLiteral("Task Scheduler is not running! Start "
                                                        "Service to enable Task Scheduling..."));
            SetPageEnabled(false);
            return;
        }
        SetPageEnabled(true);
        RefreshList2();
    } catch (const std::exception&) {
        // The dialog opens regardless.
    }
}

void SchedulingPage::AddJob(Job& job) {
    const QIcon collapsed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QString key = QStringLiteral("r") + job.Name();
    auto* task = new QTreeWidgetItem(tvView, {job.Name()});
    task->setData(0, kKeyRole, key);
    task->setIcon(0, collapsed);
    const TaskRunView run = RunViewOf(job);
    if (run.running) {
        const QString since = QStringLiteral("Running since ") + RunTimeText(run.started);
        QFont bold = task->font(0);
        bold.setBold(true);
        task->setFont(0, bold);
        task->setToolTip(0, since);
        Add(task, QStringLiteral("Status : ") + since);
    }
    Add(task, QStringLiteral("Application Name : ") + job.ApplicationName());
    if (!job.CommandLine().isEmpty())
        Add(task, QStringLiteral("Commandline : ") + job.CommandLine());
    if (!job.Comment().isEmpty())
        Add(task, QStringLiteral("Comment : ") + job.Comment());
    if (job.Flags() > 0) {
        QTreeWidgetItem* flags =
            Add(task, QStringLiteral("Flags"), key + QStringLiteral("Flags"), collapsed);
        QStringList names = FlagsText(job.Flags()).split(kSeparator);
        names.removeLast();  // the piece after the final separator
        for (const QString& name : names)
            Add(flags, QStringLiteral("Flags : ") + name);
    }
    Add(task, QStringLiteral("Last Run Time : ") + LastRunText(job.LastRunTime()));
    Add(task, QStringLiteral("Next Run Time : ") + NextRunText(job.NextRunTime()));
    Add(task, QStringLiteral("Creator : ") + job.Creator());
    QTreeWidgetItem* schedule =
        Add(task, QStringLiteral("Schedule"), key + QStringLiteral("Schedule"), collapsed);
    for (auto& t : job.TriggerList()) {
        QString text;
        try {
            text = t->Text();
        } catch (const SchedulerError& e) {
            text = e.Description();
        }
        Add(schedule, text);
    }
}

void SchedulingPage::RefreshList2() {
    WaitCursor wait;
    // What was selected and expanded stays so, where it is still there.
    QString selectedTask, selectedText;
    if (QTreeWidgetItem* current = tvView->currentItem()) {
        QTreeWidgetItem* top = current;
        while (top->parent())
            top = top->parent();
        selectedTask = top->text(0);
        selectedText = current->text(0);
    }
    QStringList expanded;
    for (QTreeWidgetItemIterator it(tvView); *it; ++it) {
        if ((*it)->isExpanded())
            expanded << (*it)->data(0, kKeyRole).toString();
    }
    schedule_.Refresh();
    tvView->clear();
    shownRunning_.clear();
    for (auto& entry : schedule_) {
        try {
            AddJob(*entry);
            if (RunViewOf(*entry).running)
                shownRunning_ << entry->Name();
        } catch (const SchedulerError&) {
            // A task that cannot be read shows what was read of it.
        }
    }
    for (QTreeWidgetItemIterator it(tvView); *it; ++it) {
        const QString key = (*it)->data(0, kKeyRole).toString();
        if (!key.isEmpty() && expanded.contains(key))
            (*it)->setExpanded(true);
    }
    for (int i = 0; i < tvView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tvView->topLevelItem(i);
        if (top->text(0) != selectedTask)
            continue;
        QTreeWidgetItem* choice = top;
        for (QTreeWidgetItemIterator it(top); *it && (*it == top || (*it)->parent()); ++it) {
            if ((*it)->text(0) == selectedText) {
                choice = *it;
                break;
            }
        }
        tvView->setCurrentItem(choice);
        break;
    }
    UpdateEndButton();
}

QStringList SchedulingPage::RunningTasks() {
    QStringList running;
    for (auto& entry : schedule_) {
        if (RunViewOf(*entry).running)
            running << entry->Name();
    }
    return running;
}

void SchedulingPage::WatchRuns() {
    if (RunningTasks() != shownRunning_)
        RefreshList2();
    else
        UpdateEndButton();
}

void SchedulingPage::UpdateEndButton() {
    bool running = false;
    const QList<QTreeWidgetItem*> selected = tvView->selectedItems();
    if (!selected.isEmpty() && tvView->isEnabled()) {
        if (const auto name = TaskNameOf(selected.first())) {
            try {
                running = RunViewOf(schedule_.Item(*name)).running;
            } catch (const SchedulerError&) {
                running = false;
            }
        }
    }
    cmdEnd->setEnabled(running);
}

bool SchedulingPage::EndRun(Job& job) {
    return EndRunInteractive(this, job, runEndTimeoutMs_);
}

QTreeWidgetItem* SchedulingPage::SelectedEntry() {
    const QList<QTreeWidgetItem*> selected = tvView->selectedItems();
    if (selected.isEmpty()) {
        DialogMessages::Inform(this, QStringLiteral("You have to select a task first."));
        return nullptr;
    }
    QTreeWidgetItem* entry = selected.first();
    return entry->text(0).isEmpty() ? nullptr : entry;
}

// Goes by depth alone. A top line is the task itself; a line directly below it, such as "Comment :
// ..." or the "Flags" group, belongs to the task named by its parent.
std::optional<QString> SchedulingPage::TaskNameOf(QTreeWidgetItem* entry) const {
    QTreeWidgetItem* parent = entry->parent();
    if (!parent)
        return entry->text(0);
    // A flag or trigger line names its group ("Flags", "Schedule"), never a
    // task, even when a task bears that name.
    if (parent->parent())
        return std::nullopt;
    return parent->text(0);
}

// SchedulerError is the one exception type stopped here; others pass to the caller. An entry that
// names no task simply leaves the action uncalled.
void SchedulingPage::ForTaskOf(QTreeWidgetItem* entry,
                               const std::function<void(const QString&)>& action) {
    try {
        if (const auto name = TaskNameOf(entry))
            action(*name);
    } catch (const SchedulerError&) {
        // The tree shows the state after the next fill.
    }
}

void SchedulingPage::cmdDelete_Click() {
    QTreeWidgetItem* entry = SelectedEntry();
    if (!entry)
        return;
    const QString question =
        QStringLiteral("The operation can't be undone. Are you sure you want to delete ") +
        QLatin1Char('"') + entry->text(0) + QLatin1Char('"') + QLatin1Char('?');
    if (!DialogMessages::AskYesNo(this, DialogMessages::ProgramTitle(), question))
        return;
    ForTaskOf(entry, [this](const QString& name) {
        Job& job = schedule_.Item(name);
        const TaskRunView run = RunViewOf(job);
        if (run.running) {
            // Deleted under a run, the task could no longer be ended by name.
            if (!DialogMessages::AskYesNo(
                    this, DialogMessages::ProgramTitle(),
                    QStringLiteral("The task \"%1\" is running since %2. It has to end first; "
                                   "the run then writes its results file.\nEnd the run and "
                                   "delete the task?")
                        .arg(name, RunTimeText(run.started))))
                return;
            if (!EndRun(job))
                return;
        }
        schedule_.Delete(name);
    });
    RefreshList2();
}

void SchedulingPage::cmdEnd_Click() {
    QTreeWidgetItem* entry = SelectedEntry();
    if (!entry)
        return;
    ForTaskOf(entry, [this](const QString& name) { EndRun(schedule_.Item(name)); });
    RefreshList2();
}

void SchedulingPage::cmdOpenResults_Click() {
    const QString folder = DataFolder();
    txtResultsFolder->setText(folder);
    const LaunchResult opened =
        LaunchDocument(folder, ShowMode::Normal, QString(), QString(), QStringLiteral("open"),
                       this, folderOpener_);
    if (!opened.ok)
        DialogMessages::Inform(this, QStringLiteral("The results folder could not be opened (%1). "
                                                    "The results files are in:\n%2")
                                         .arg(opened.message.trimmed(), folder));
}

void SchedulingPage::cmdProps_Click() {
    QTreeWidgetItem* entry = SelectedEntry();
    if (!entry)
        return;
    ForTaskOf(entry, [this](const QString& name) {
        // The handle of the top-level window lets the properties dialog find its parent widget
        // through QWidget::find.
        schedule_.Item(name).ShowProperties(static_cast<uintptr_t>(window()->winId()));
    });
    RefreshList2();
}

void SchedulingPage::cmdRun_Click() {
    QTreeWidgetItem* entry = SelectedEntry();
    if (!entry)
        return;
    // No refresh follows, so the run times in the tree stay as they were until the next fill.
    ForTaskOf(entry, [this](const QString& name) { schedule_.Item(name).Run(); });
}

void SchedulingPage::cmdNew_Click() {
    QString name, profile;
    {
        frmNewTask dialog(this);
        dialog.ShowModal();
        name = dialog.TaskName();
        profile = dialog.SelectedProfile();
    }
    if (name.isEmpty() || profile.isEmpty())
        return;
    if (name.trimmed().isEmpty()) {
        DialogMessages::Inform(this, QStringLiteral("A task name cannot be only blanks."));
        return;
    }
    if (!ProfileNamePassable(profile)) {
        DialogMessages::Inform(this, QStringLiteral("The profile name \"%1\" cannot be passed to a "
                                                    "scheduled run: it holds a double quote.")
                                         .arg(profile));
        return;
    }
    Job* created = nullptr;
    try {
        created = &schedule_.CreateTask(name);
    } catch (const SchedulerError& e) {
        DialogMessages::Inform(
            this, QStringLiteral("The task \"%1\" was not created: %2.").arg(name, e.Description()));
        return;
    }
    try {
        Job& job = *created;
        job.setApplicationName(programPath_);
        job.setCommandLine(ScheduledRunParameters(profile));
        job.setCreator(QStringLiteral("kavelin"));  // the program's file name
        Trigger& trigger = job.TriggerList().Add();
        const QDateTime now = QDateTime::currentDateTime();
        trigger.setTriggerType(kTriggerDaily);
        trigger.setBeginDay(now.date());
        trigger.setStartTime(now.time());
        job.setFlags(kTaskDisabled);
        job.Save();
        job.ShowProperties(0);
    } catch (const SchedulerError& e) {
        // What was created before the failure stays, and shows in the tree.
        DialogMessages::Inform(this, QStringLiteral("The task \"%1\" could not be completed: %2.")
                                         .arg(name, e.Description()));
    }
    RefreshList2();
}
