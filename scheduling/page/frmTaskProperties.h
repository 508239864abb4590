#pragma once

#include <functional>

#include <QDialog>
#include <QList>

class Job;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;
class QToolButton;

// The property editor of one task: its triggers (type, start day and time,
// end day, intervals, weekdays, days of the month, week, months), whether it
// is enabled, its comment and its working directory. "&Ok" saves the task.
class frmTaskProperties : public QDialog {
    Q_OBJECT
  public:
    frmTaskProperties(Job& job, QWidget* parent = nullptr);

    // Writes what the editor shows into the job and saves it; when that
    // fails, says why in a message box and returns false.
    bool Apply();
    bool Saved() const { return saved_; }

    // Shows the editor modally, or hands it to the driver when one is set
    // (tests, with no modal loop). True when the task was saved.
    bool ShowModal();
    using Driver = std::function<void(frmTaskProperties& editor)>;
    static void SetDriver(Driver driver);

  private:
    void BuildTriggerControls(QFormLayout* form);
    void FillTriggerList();
    void LoadTrigger();
    void StoreTrigger();
    void ShowTypeRows();
    void AddTrigger();
    void RemoveTrigger();
    int CurrentPosition() const;
    void Confirm();
    void ShowRunState();
    void EndTask();
    // Keeps the editor's size and places whatever the trigger type.
    void FixLayout();

    Job& job_;
    bool loading_ = false;
    bool saved_ = false;

    QLabel* lblCommand = nullptr;
    QLabel* lblRunState = nullptr;
    QPushButton* cmdEndTask = nullptr;
    QCheckBox* ckEnabled = nullptr;
    QLineEdit* txtComment = nullptr;
    QLineEdit* txtWorkingDirectory = nullptr;
    QListWidget* lstTriggers = nullptr;
    QPushButton* cmdNewTrigger = nullptr;
    QPushButton* cmdDeleteTrigger = nullptr;
    QFormLayout* form_ = nullptr;
    QComboBox* cbTriggerType = nullptr;
    QDateEdit* dtBeginDay = nullptr;
    QTimeEdit* tmStartTime = nullptr;
    QCheckBox* ckEndDay = nullptr;
    QDateEdit* dtEndDay = nullptr;
    QSpinBox* spDaysInterval = nullptr;
    QSpinBox* spWeeksInterval = nullptr;
    QComboBox* cbWeek = nullptr;
    // Weekdays and months of the weekly and the two monthly types, one set
    // per page of the stack: bit order, Sunday and January first.
    QList<QCheckBox*> ckWeekdays;
    QList<QCheckBox*> ckWeekdaysOfWeek;
    QList<QToolButton*> cmdDays;  // 1 to 31
    QList<QCheckBox*> ckMonths;
    QList<QCheckBox*> ckMonthsOfWeek;
    QStackedWidget* typeDetails = nullptr;
    QWidget* endRow = nullptr;
    QList<QLabel*> formLabels_;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

// Makes Job::ShowProperties and Job::Edit open this editor.
void InstallTaskPropertyEditor();
