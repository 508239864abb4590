#pragma once

#include <functional>

#include <QDialog>

#include "options/SettingsEditor.h"
#include "settings/AppSettings.h"
#include "settings/ProfileSettings.h"

class MailPage;
class ProfilesPage;
class SchedulingPage;
class SetupScriptsPage;
class QPushButton;
class QTabWidget;

// The options dialog: the pages "Profiles", "Generate Setup Files",
// "Scheduling" and "Mail", and OK and Cancel. It edits copies of the
// process-wide settings and writes them back on OK; the profile editor
// stores profiles as they are saved. Loaded afresh for every opening.
class frmOptions : public QDialog {
    Q_OBJECT
  public:
    // `settings` and `activeProfile` are the process-wide instances.
    frmOptions(AppSettings& settings, ProfileSettings& activeProfile, QWidget* parent = nullptr);

    // Esc and a close from outside act as Cancel, and only while Cancel is
    // enabled.
    void reject() override;
    // Asked before the measured results would be cleared (the active
    // profile deleted or another one made active); false keeps them and
    // the dialog as it is.
    void SetResultsGuard(std::function<bool()> guard);

  private:
    void BuildFrame();
    void Open();
    void Ok();
    void PanelOpened(bool open);

    // Where the Generate Setup Files page (its four fields at opening and on
    // OK, its Generate button once open) and the Scheduling page (the check
    // of the scheduler at opening) take part.
    void FillSetupFiles(const AppSettings& working);
    void ReadSetupFiles(AppSettings& working) const;
    void FinishSetupFiles();
    void SchedulingStartupCheck();

    SettingsEditor editor_;
    AppSettings& process_;
    std::function<bool()> resultsGuard_;
    QTabWidget* tsOptions = nullptr;
    ProfilesPage* pageProfiles_ = nullptr;
    SetupScriptsPage* pageSetupFiles_ = nullptr;
    SchedulingPage* pageScheduling_ = nullptr;
    MailPage* pageMail_ = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};
