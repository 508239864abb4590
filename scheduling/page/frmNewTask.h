#pragma once

#include <functional>

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

// Asks for the name of a new task and the profile it measures with.
class frmNewTask : public QDialog {
    Q_OBJECT
  public:
    explicit frmNewTask(QWidget* parent = nullptr);

    // The text of the selected profile; empty when none is selected.
    QString SelectedProfile() const;
    QString TaskName() const;

    // Shows the dialog modally, or hands it to the driver when one is set:
    // tests fill in and press the buttons there, with no modal loop.
    void ShowModal();
    using Driver = std::function<void(frmNewTask& dialog)>;
    static void SetDriver(Driver driver);

    // Cancel, Escape and the close button alike: the caller sees no name
    // and no profile.
    void reject() override;

  private:
    void UpdateOk();

    QLineEdit* txtTaskName = nullptr;
    QListWidget* lstProfiles = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};
