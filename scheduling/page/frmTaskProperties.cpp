/*
 * Edits one job in a modal dialog: the trigger list above, the details of the selected trigger
 * below. LoadTrigger copies that trigger into the detail controls; a change in one of them runs
 * StoreTrigger, which writes them back into the job's trigger at once and renews its line in the
 * list. The shared flag loading_ breaks the circle while code fills the controls. The enabled
 * state, comment and folder wait for Apply, which copies them into the job and saves it. List rows
 * must match the job's triggers, so adding and removing change the job first and then refill the
 * list.
 */
#include "scheduling/page/frmTaskProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "periphery/DialogFrame.h"
#include "periphery/DialogMessages.h"
#include "scheduling/Job.h"
#include "scheduling/SchedulerError.h"
#include "scheduling/TaskParameters.h"
#include "scheduling/TaskRunControl.h"
#include "scheduling/TriggerText.h"
#include "scheduling/page/EndRunInteractive.h"

namespace {

// One driver shared by all editors. As a function-local static it is built at the first call, so
// SetDriver also works during static initialization elsewhere. Empty means that ShowModal runs a
// real modal loop.
frmTaskProperties::Driver& CurrentDriver() {
    static frmTaskProperties::Driver driver;
    return driver;
}

// The type travels as item data of the combo box, so loading and storing do not depend on the
// order of the rows. Only the first row has a special role: LoadTrigger falls back to it for a
// type not listed.
struct TypeChoice {
    int32_t type;
    const char* text;
};
const TypeChoice kTypes[] = {
    {kTriggerOnce, "Once"},
    {kTriggerDaily, "Daily"},
    {kTriggerWeekly, "Weekly"},
    {kTriggerMonthlyDate, "Monthly, on days of the month"},
    {kTriggerMonthlyDow, "Monthly, on a weekday of a week"},
    {kTriggerAtSystemStart, "At system start"},
    {kTriggerOnIdle, "When idle (cron cannot do this)"},
    {kTriggerAtLogon, "At logon (cron cannot do this)"},
};
// The index is the bit number in the weekday mask, so Monday and Friday together are 2 + 32 = 34.
const char* const kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The combo box stores the index plus 1, so First is 1 and Last is 5.
const char* const kWeekNames[] = {"First", "Second", "Third", "Fourth", "Last"};
constexpr int kRunEndTimeoutMs = 30000;

// A click or Tab into the time box selects the section under the cursor, so
// that typed digits replace it (and move on to the minutes) instead of
// being refused at the end of a full section.
class SelectSectionOnEntry : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* edit = qobject_cast<QDateTimeEdit*>(watched);
        if (edit && (event->type() == QEvent::FocusIn ||
                     event->type() == QEvent::MouseButtonRelease)) {
            // The filter sees the event before the edit does. Queuing the selection lets the edit
            // first move its cursor to the new section; a direct call would work with the old one.
            // With the edit as context, the call is dropped if the edit is destroyed first.
            QMetaObject::invokeMethod(
                edit, [edit] { edit->setSelectedSection(edit->currentSection()); },
                Qt::QueuedConnection);
        }
        // False passes the event on, so that the edit still handles the focus or click itself.
        return false;
    }
};

bool Has(int32_t type, std::initializer_list<int32_t> types) {
    for (const int32_t t : types) {
        if (t == type)
            return true;
    }
    return false;
}

// Box i supplies bit i, so the order of the list is the stored bit order. With the day buttons,
// days 1 and 15 give bits 0 and 14: 1 + 16384 = 16385. The longest list has 31 boxes and fits into
// 32 bits.
template <typename Box>
uint32_t Mask(const QList<Box*>& boxes) {
    uint32_t mask = 0;
    for (int i = 0; i < boxes.size(); ++i) {
        if (boxes[i]->isChecked())
            mask |= 1u << i;
    }
    return mask;
}

// The inverse of Mask; bits beyond the last box are ignored. Each box that changes emits toggled,
// so the caller must hold loading_, or a half-filled set would be stored.
template <typename Box>
void SetMask(const QList<Box*>& boxes, uint32_t mask) {
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked((mask >> i) & 1u);
}

}  // namespace

// An empty function brings back the modal loop.
void frmTaskProperties::SetDriver(Driver driver) {
    CurrentDriver() = std::move(driver);
}

// A parent object that is a widget wins over the window id. QWidget::find yields null for a window
// that is not a widget of this process, and the editor then opens without a parent. The callback's
// result tells whether the job was saved.
void InstallTaskPropertyEditor() {
    Job::SetPropertyEditor([](Job& job, uintptr_t parentWindow, QObject* parentObject) {
        QWidget* parent = qobject_cast<QWidget*>(parentObject);
        if (!parent && parentWindow != 0)
            parent = QWidget::find(static_cast<WId>(parentWindow));
        frmTaskProperties editor(job, parent);
        return editor.ShowModal();
    });
}

// Keeps only a reference to the job, which must outlive the editor. The signals are connected
// before the list is filled, so the first fill relies on loading_ to stay silent.
frmTaskProperties::frmTaskProperties(Job& job, QWidget* parent)
    : QDialog(parent, kDialogFlags), job_(job) {
    setObjectName(QStringLiteral("frmTaskProperties"));
    setWindowTitle(job.Name().isEmpty() ? QStringLiteral("Task Properties")
                                        : job.Name() + QStringLiteral(" Properties"));
    setModal(true);
    KeepDialogOnScreen(*this);

    lblCommand = new QLabel(job.ApplicationName() + job.CommandLine(), this);
    lblCommand->setObjectName(QStringLiteral("lblCommand"));
    lblCommand->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCommand->setWordWrap(true);
    ckEnabled = new QCheckBox(QStringLiteral("&Enabled"), this);
    ckEnabled->setObjectName(QStringLiteral("ckEnabled"));
    ckEnabled->setChecked((job.Flags() & kTaskDisabled) == 0);
    txtComment = new QLineEdit(job.Comment(), this);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtWorkingDirectory = new QLineEdit(job.WorkingDirectory(), this);
    txtWorkingDirectory->setObjectName(QStringLiteral("txtWorkingDirectory"));
    txtWorkingDirectory->setPlaceholderText(QStringLiteral("(the home folder)"));
    lblRunState = new QLabel(this);
    lblRunState->setObjectName(QStringLiteral("lblRunState"));
    cmdEndTask = new QPushButton(QStringLiteral("En&d Task"), this);
    cmdEndTask->setObjectName(QStringLiteral("cmdEndTask"));
    cmdEndTask->setToolTip(QStringLiteral("Ends the run; the run writes its results file"));
    // Push buttons in a dialog are auto-default, so Enter would press this one while it has the
    // focus. Without that, Enter goes to the default button.
    cmdEndTask->setAutoDefault(false);
    auto* runState = new QHBoxLayout;
    runState->addWidget(lblRunState, 1);
    runState->addWidget(cmdEndTask);

    auto* task = new QFormLayout;
    task->addRow(QStringLiteral("Runs:"), lblCommand);
    task->addRow(QStringLiteral("Status:"), runState);
    task->addRow(QStringLiteral("Co&mment:"), txtComment);
    task->addRow(QStringLiteral("&Working directory:"), txtWorkingDirectory);
    task->addRow(QString(), ckEnabled);

    lstTriggers = new QListWidget(this);
    lstTriggers->setObjectName(QStringLiteral("lstTriggers"));
    lstTriggers->setFixedHeight(96);
    cmdNewTrigger = new QPushButton(QStringLiteral("&New"), this);
    cmdNewTrigger->setObjectName(QStringLiteral("cmdNewTrigger"));
    cmdDeleteTrigger = new QPushButton(QStringLiteral("De&lete"), this);
    cmdDeleteTrigger->setObjectName(QStringLiteral("cmdDeleteTrigger"));
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(cmdNewTrigger);
    listButtons->addWidget(cmdDeleteTrigger);
    listButtons->addStretch(1);
    auto* list = new QHBoxLayout;
    list->addWidget(lstTriggers, 1);
    list->addLayout(listButtons);

    auto* schedule = new QGroupBox(QStringLiteral("Schedule"), this);
    auto* scheduleLayout = new QVBoxLayout(schedule);
    scheduleLayout->addLayout(list);
    form_ = new QFormLayout;
    BuildTriggerControls(form_);
    scheduleLayout->addLayout(form_);
    scheduleLayout->addStretch(1);

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    // Wide enough for the text of a trigger in the list.
    setMinimumWidth(580);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(task);
    layout->addWidget(schedule, 1);
    layout->addLayout(buttons);

    connect(lstTriggers, &QListWidget::currentRowChanged, this, [this] { LoadTrigger(); });
    connect(cmdNewTrigger, &QPushButton::clicked, this, &frmTaskProperties::AddTrigger);
    connect(cmdDeleteTrigger, &QPushButton::clicked, this, &frmTaskProperties::RemoveTrigger);
    connect(cmdOk, &QPushButton::clicked, this, &frmTaskProperties::Confirm);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdEndTask, &QPushButton::clicked, this, &frmTaskProperties::EndTask);

    FillTriggerList();
    // Needs the complete layout and all form labels, so it comes after everything is built.
    FixLayout();
    lstTriggers->setCurrentRow(lstTriggers->count() > 0 ? 0 : -1);
    // An empty list never changes its current row and so emits nothing; this direct call is what
    // disables the detail controls then.
    LoadTrigger();
    ShowRunState();
}

void frmTaskProperties::FixLayout() {
    // One label width for the form and every page of the stack, so that the
    // fields stay in their column whatever the type.
    int width = 0;
    for (QLabel* l : formLabels_)
        width = std::max(width, l->sizeHint().width());
    for (QLabel* l : formLabels_)
        l->setMinimumWidth(width);
    // A fixed size replaces the minimum width set earlier, so that width is merged in here: a hint
    // of 520 by 600 becomes 580 by 600.
    setFixedSize(sizeHint().expandedTo(QSize(minimumWidth(), 0)));
}

// Takes a snapshot: the text and the button change only when this is called, which happens on
// opening and after EndTask.
void frmTaskProperties::ShowRunState() {
    const TaskRunView run = RunViewOf(job_);
    QString last;
    try {
        last = LastRunText(job_.LastRunTime());
    } catch (const SchedulerError&) {
        // A last run time that cannot be read is shown like a null date, so the editor still
        // opens.
        last = LastRunText(QDateTime());
    }
    lblRunState->setText(run.running ? QStringLiteral("Running since ") + RunTimeText(run.started)
                                     : QStringLiteral("Not running; last run: ") + last);
    cmdEndTask->setEnabled(run.running);
}

void frmTaskProperties::EndTask() {
    EndRunInteractive(this, job_, kRunEndTimeoutMs);
    // The state is read again whatever the outcome, since the run may have ended or may still be
    // going.
    ShowRunState();
}

// Creates the controls first, then connects them. The connecting loops at the end walk the box
// lists, so a box added after them would never store its change.
void frmTaskProperties::BuildTriggerControls(QFormLayout* form) {
    cbTriggerType = new QComboBox(this);
    cbTriggerType->setObjectName(QStringLiteral("cbTriggerType"));
    for (const TypeChoice& c : kTypes)
        cbTriggerType->addItem(QLatin1String(c.text), c.type);
    dtBeginDay = new QDateEdit(this);
    dtBeginDay->setObjectName(QStringLiteral("dtBeginDay"));
    dtBeginDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtBeginDay->setCalendarPopup(true);
    tmStartTime = new QTimeEdit(this);
    tmStartTime->setObjectName(QStringLiteral("tmStartTime"));
    tmStartTime->setDisplayFormat(QStringLiteral("HH:mm"));
    // The time box is the filter's parent and deletes it.
    tmStartTime->installEventFilter(new SelectSectionOnEntry(tmStartTime));
    auto* start = new QWidget(this);
    auto* startLayout = new QHBoxLayout(start);
    startLayout->setContentsMargins(0, 0, 0, 0);
    startLayout->addWidget(dtBeginDay);
    auto* at = new QLabel(QStringLiteral("&at"), start);
    at->setBuddy(tmStartTime);
    startLayout->addWidget(at);
    startLayout->addWidget(tmStartTime);
    startLayout->addStretch(1);

    ckEndDay = new QCheckBox(QStringLiteral("Ends on"), this);
    ckEndDay->setObjectName(QStringLiteral("ckEndDay"));
    dtEndDay = new QDateEdit(this);
    dtEndDay->setObjectName(QStringLiteral("dtEndDay"));
    dtEndDay->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtEndDay->setCalendarPopup(true);
    endRow = new QWidget(this);
    auto* endLayout = new QHBoxLayout(endRow);
    endLayout->setContentsMargins(0, 0, 0, 0);
    endLayout->addWidget(ckEndDay);
    endLayout->addWidget(dtEndDay);
    endLayout->addStretch(1);

    spDaysInterval = new QSpinBox(this);
    spDaysInterval->setObjectName(QStringLiteral("spDaysInterval"));
    // The upper limit is the largest uint16_t, so the casts in StoreTrigger lose nothing. The same
    // holds for the weeks.
    spDaysInterval->setRange(1, 0xFFFF);
    spDaysInterval->setSuffix(QStringLiteral(" day(s)"));
    spWeeksInterval = new QSpinBox(this);
    spWeeksInterval->setObjectName(QStringLiteral("spWeeksInterval"));
    spWeeksInterval->setRange(1, 0xFFFF);
    spWeeksInterval->setSuffix(QStringLiteral(" week(s)"));
    spDaysInterval->setMaximumWidth(140);
    spWeeksInterval->setMaximumWidth(140);
    cbWeek = new QComboBox(this);
    cbWeek->setObjectName(QStringLiteral("cbWeek"));
    cbWeek->setMaximumWidth(140);
    for (int i = 0; i < 5; ++i)
        cbWeek->addItem(QLatin1String(kWeekNames[i]), i + 1);

    // One page of details per trigger type, all in one stack: the stack is
    // as large as its largest page, so the editor keeps its size and places.
    const auto label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        formLabels_ << l;
        return l;
    };
    const auto weekdayRow = [this](QList<QCheckBox*>& boxes) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // The list stays Sunday first, as Mask and SetMask need it; only the placing below
        // differs.
        for (int i = 0; i < 7; ++i)
            boxes << new QCheckBox(QLatin1String(kWeekdayNames[i]), row);
        // The remainder turns 1 to 7 into 1, 2, 3, 4, 5, 6, 0, which puts Sunday last.
        for (int i = 1; i <= 7; ++i)  // Monday first on the screen
            layout->addWidget(boxes[i % 7]);
        layout->addStretch(1);
        return row;
    };
    const auto monthGrid = [this](QList<QCheckBox*>& boxes) {
        auto* grid = new QWidget(this);
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 12; ++i) {
            boxes << new QCheckBox(QLatin1String(kMonthNames[i]), grid);
            // Two rows of six: August, index 7, lands in row 1, column 1.
            layout->addWidget(boxes[i], i / 6, i % 6);
        }
        return grid;
    };
    auto* daysGrid = new QWidget(this);
    auto* days = new QGridLayout(daysGrid);
    days->setContentsMargins(0, 0, 0, 0);
    days->setSpacing(2);
    for (int d = 1; d <= 31; ++d) {
        auto* b = new QToolButton(daysGrid);
        b->setText(QString::number(d));
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("cmdDay%1").arg(d));
        b->setMinimumWidth(28);
        cmdDays << b;
        // Eight days to a row: day 15 gives 14 / 8 = 1 and 14 % 8 = 6, so row 1, column 6. Its
        // place in cmdDays, 14, is also its bit.
        days->addWidget(b, (d - 1) / 8, (d - 1) % 8);
    }
    const auto page = [this](std::initializer_list<std::pair<QLabel*, QWidget*>> rows) {
        auto* w = new QWidget(this);
        auto* rowsLayout = new QFormLayout(w);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        for (const auto& [l, field] : rows)
            rowsLayout->addRow(l, field);
        return w;
    };
    typeDetails = new QStackedWidget(this);
    typeDetails->setObjectName(QStringLiteral("typeDetails"));
    // ShowTypeRows selects the pages by number, so their order is fixed: 0 empty, 1 daily, 2
    // weekly, 3 days of the month, 4 weekday of a week.
    typeDetails->addWidget(page({}));
    typeDetails->addWidget(page({{label(QStringLiteral("Every:")), spDaysInterval}}));
    typeDetails->addWidget(page({{label(QStringLiteral("Every:")), spWeeksInterval},
                                 {label(QStringLiteral("On:")), weekdayRow(ckWeekdays)}}));
    typeDetails->addWidget(page({{label(QStringLiteral("Days:")), daysGrid},
                                 {label(QStringLiteral("Months:")), monthGrid(ckMonths)}}));
    typeDetails->addWidget(page({{label(QStringLiteral("Week:")), cbWeek},
                                 {label(QStringLiteral("On:")), weekdayRow(ckWeekdaysOfWeek)},
                                 {label(QStringLiteral("Months:")), monthGrid(ckMonthsOfWeek)}}));

    form->addRow(label(QStringLiteral("&Type:")), cbTriggerType);
    form->addRow(label(QStringLiteral("&Starts:")), start);
    form->addRow(label(QString()), endRow);
    // A single widget spans both columns, which is why LoadTrigger looks at the spanning role too.
    form->addRow(typeDetails);
    // The last three labels are those of the type, the start and the end row. A row added with a
    // ready label gets no buddy by itself, and without one the & shortcuts would not move the
    // focus. The start row is a container, so its buddy is the date box inside.
    formLabels_[formLabels_.size() - 3]->setBuddy(cbTriggerType);
    formLabels_[formLabels_.size() - 2]->setBuddy(dtBeginDay);

    const auto changed = [this] { StoreTrigger(); };
    // The new type is stored before its page is shown. While a trigger loads, StoreTrigger returns
    // at once and only the page follows.
    connect(cbTriggerType, &QComboBox::currentIndexChanged, this, [this] {
        StoreTrigger();
        ShowTypeRows();
    });
    connect(dtBeginDay, &QDateEdit::dateChanged, this, changed);
    connect(tmStartTime, &QTimeEdit::timeChanged, this, changed);
    connect(ckEndDay, &QCheckBox::toggled, this, changed);
    connect(dtEndDay, &QDateEdit::dateChanged, this, changed);
    connect(spDaysInterval, &QSpinBox::valueChanged, this, changed);
    connect(spWeeksInterval, &QSpinBox::valueChanged, this, changed);
    connect(cbWeek, &QComboBox::currentIndexChanged, this, changed);
    // The sets of hidden pages are connected too; StoreTrigger reads only those that belong to the
    // current type.
    for (const auto* boxes : {&ckWeekdays, &ckWeekdaysOfWeek, &ckMonths, &ckMonthsOfWeek}) {
        for (QCheckBox* c : *boxes)
            connect(c, &QCheckBox::toggled, this, changed);
    }
    for (QToolButton* b : cmdDays)
        connect(b, &QToolButton::toggled, this, changed);
}

// Positions in the job's trigger list start at 1, rows at 0. Without a current row the result is
// -1 + 1 = 0, which callers treat as no trigger.
int frmTaskProperties::CurrentPosition() const {
    return lstTriggers->currentRow() + 1;
}

// Rebuilds the list from the job and keeps the current row. Clearing and filling can change that
// row, and loading_ stops LoadTrigger from answering, so the caller must see to it that the
// details are loaded afterwards.
void frmTaskProperties::FillTriggerList() {
    const int row = lstTriggers->currentRow();
    loading_ = true;
    lstTriggers->clear();
    for (auto& t : job_.TriggerList())
        lstTriggers->addItem(TriggerText(t->Record()));
    // After the last of three triggers is removed, row 2 is cut to 1. In an empty list the result
    // is -1, no selection.
    lstTriggers->setCurrentRow(std::min(row, lstTriggers->count() - 1));
    loading_ = false;
}

// Fits the controls to the chosen type without touching the trigger. Types outside the timed ones,
// such as system start, get the empty page and no start time.
void frmTaskProperties::ShowTypeRows() {
    const int32_t type = cbTriggerType->currentData().toInt();
    const bool timed = Has(type, {kTriggerOnce, kTriggerDaily, kTriggerWeekly, kTriggerMonthlyDate,
                                  kTriggerMonthlyDow});
    // A trigger that runs once has no end date, though it does have a start time.
    endRow->setEnabled(timed && type != kTriggerOnce);
    typeDetails->setCurrentIndex(type == kTriggerDaily        ? 1
                                 : type == kTriggerWeekly      ? 2
                                 : type == kTriggerMonthlyDate ? 3
                                 : type == kTriggerMonthlyDow  ? 4
                                                               : 0);
    tmStartTime->setEnabled(timed);
}

// Fills the controls from the selected trigger, or disables them when there is none. Does nothing
// while loading_ is set, so a refill of the list does not load rows in passing.
void frmTaskProperties::LoadTrigger() {
    if (loading_)
        return;
    const int position = CurrentPosition();
    const bool any = position >= 1 && position <= job_.TriggerList().Count();
    // Switches whole rows on or off, labels excepted. This also enables the end row, so
    // ShowTypeRows must run afterwards to restrict it again by type.
    for (int row = 0; row < form_->rowCount(); ++row) {
        for (const auto role : {QFormLayout::FieldRole, QFormLayout::SpanningRole}) {
            if (QLayoutItem* item = form_->itemAt(row, role))
                if (item->widget())
                    item->widget()->setEnabled(any);
        }
    }
    cmdDeleteTrigger->setEnabled(any);
    if (!any)
        return;
    const TaskTriggerRecord r = job_.TriggerList().Item(position).Record();
    // From here on each setter may emit a change signal. Without the flag, the first one would
    // store the controls still holding the previous trigger's values into this one.
    loading_ = true;
    // findData returns -1 for an unlisted value, and the first entry is then shown.
    cbTriggerType->setCurrentIndex(std::max(0, cbTriggerType->findData(r.TriggerType)));
    // Without a valid begin date today is shown. It reaches the trigger with the next
    // StoreTrigger, at the latest in Apply.
    dtBeginDay->setDate(r.Begin().isValid() ? r.Begin() : QDate::currentDate());
    tmStartTime->setTime(r.Start());
    ckEndDay->setChecked(r.Flags & kTriggerHasEndDate);
    // Falls back on the start day, so dtBeginDay has to be set before this.
    dtEndDay->setDate(r.End().isValid() ? r.End() : dtBeginDay->date());
    // A stored interval of 0 is shown as 1, the smallest value the box allows.
    spDaysInterval->setValue(std::max<int>(1, r.DaysInterval));
    spWeeksInterval->setValue(std::max<int>(1, r.WeeksInterval));
    cbWeek->setCurrentIndex(std::max(0, cbWeek->findData(static_cast<int>(r.WhichWeek))));
    // Both weekday sets, and below both month sets, take the same stored mask, so a change of type
    // starts from the same selection on the other page.
    SetMask(ckWeekdays, r.DaysOfTheWeek);
    SetMask(ckWeekdaysOfWeek, r.DaysOfTheWeek);
    SetMask(cmdDays, r.Days);
    SetMask(ckMonths, r.Months);
    SetMask(ckMonthsOfWeek, r.Months);
    loading_ = false;
    // Called directly because the combo box emits nothing when the type equals that of the trigger
    // shown before.
    ShowTypeRows();
}

// Writes the controls into the selected trigger in memory; saving is left to Apply. Interval,
// weekday, day, week and month values are set only for the type that uses them, so the trigger
// keeps its other values when the type changes.
void frmTaskProperties::StoreTrigger() {
    const int position = CurrentPosition();
    if (loading_ || position < 1 || position > job_.TriggerList().Count())
        return;
    Trigger& t = job_.TriggerList().Item(position);
    const int32_t type = cbTriggerType->currentData().toInt();
    t.setTriggerType(type);
    t.setBeginDay(dtBeginDay->date());
    t.setStartTime(tmStartTime->time());
    // Only the end date bit is rebuilt; the other flags stay as they were.
    const uint32_t flags = t.Flags() & ~kTriggerHasEndDate;
    // A tick left over from another type does not count for a trigger that runs once: the flag is
    // cleared and the end day becomes a null date.
    const bool ends = ckEndDay->isChecked() && type != kTriggerOnce;
    t.setFlags(ends ? flags | kTriggerHasEndDate : flags);
    t.setEndDay(ends ? dtEndDay->date() : QDate());
    if (type == kTriggerDaily)
        t.setDaysInterval(static_cast<uint16_t>(spDaysInterval->value()));
    if (type == kTriggerWeekly)
        t.setWeeksInterval(static_cast<uint16_t>(spWeeksInterval->value()));
    if (type == kTriggerWeekly)
        t.setDaysOfTheWeek(Mask(ckWeekdays));
    if (type == kTriggerMonthlyDow)
        t.setDaysOfTheWeek(Mask(ckWeekdaysOfWeek));
    if (type == kTriggerMonthlyDow)
        t.setWeek(static_cast<uint32_t>(cbWeek->currentData().toInt()));
    if (type == kTriggerMonthlyDate)
        t.setDay(Mask(cmdDays));
    if (type == kTriggerMonthlyDate)
        t.setMonths(Mask(ckMonths));
    if (type == kTriggerMonthlyDow)
        t.setMonths(Mask(ckMonthsOfWeek));
    if (QListWidgetItem* item = lstTriggers->item(position - 1))
        item->setText(TriggerText(t.Record()));
}

// When the job refuses the new trigger, the message is shown and the list stays as it is.
void frmTaskProperties::AddTrigger() {
    try {
        Trigger& t = job_.TriggerList().Add();
        t.setTriggerType(kTriggerDaily);
    } catch (const SchedulerError& e) {
        DialogMessages::Inform(this, e.Description());
        return;
    }
    FillTriggerList();
    // Relies on the new trigger standing at the end. The change of row loads it, which the refill
    // itself does not.
    lstTriggers->setCurrentRow(lstTriggers->count() - 1);
}

void frmTaskProperties::RemoveTrigger() {
    const int position = CurrentPosition();
    if (position < 1)
        return;
    try {
        job_.TriggerList().Remove(static_cast<int16_t>(position));
    } catch (const SchedulerError& e) {
        DialogMessages::Inform(this, e.Description());
        return;
    }
    FillTriggerList();
    // The row number may be unchanged while another trigger now stands there: with the first of
    // three removed, row 0 is the former second. No signal would tell, so the details are loaded
    // here.
    LoadTrigger();
}

bool frmTaskProperties::Apply() {
    // Also stores values that were only shown as a fallback, such as today as the start day.
    StoreTrigger();
    const QString folder = txtWorkingDirectory->text();
    // Checked before the job's own fields are set, so a refused folder leaves flags, comment and
    // directory unchanged. An empty folder is accepted.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        DialogMessages::Inform(
            this, QStringLiteral("The working directory %1 does not exist.").arg(folder));
        return false;
    }
    try {
        const uint32_t flags = job_.Flags();
        // Changes the disabled bit alone and keeps the other flags.
        job_.setFlags(ckEnabled->isChecked() ? flags & ~kTaskDisabled : flags | kTaskDisabled);
        job_.setComment(txtComment->text());
        job_.setWorkingDirectory(folder);
        job_.Save();
    } catch (const SchedulerError& e) {
        DialogMessages::Inform(this, QStringLiteral("The task was not saved: ") + e.Description());
        return false;
    }
    // Stays set for the life of the editor, since ShowModal reports it after the dialog is closed.
    saved_ = true;
    return true;
}

// The dialog stays open after a failed Apply, so the input can be corrected.
void frmTaskProperties::Confirm() {
    if (Apply())
        accept();
}

// Returns saved_ and not the dialog's result code, so a driver that calls Apply without closing
// the editor is also reported as a save.
bool frmTaskProperties::ShowModal() {
    if (CurrentDriver()) {
        CurrentDriver()(*this);
        return saved_;
    }
    exec();
    return saved_;
}
