#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "options/ProfileEditor.h"

class GuiPage;
class MessageDataPage;
class NetworkPage;
class NotificationPage;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QTabWidget;
class QueueSettingsPage;

// Page "Profiles" of the options dialog: the profile list with its buttons,
// the active-profile label, and the panel that edits one profile on five
// pages. It shows what its ProfileEditor says and forwards the clicks.
class ProfilesPage : public QWidget {
    Q_OBJECT
  public:
    ProfilesPage(AppSettings& processSettings, ProfileSettings& activeProfile,
                 QWidget* parent = nullptr);

    // Opening steps: the list, the label, the working copy.
    void Open();
    // The Mail page's default address as typed, for the Notification page.
    void SetDefaultAddressSource(std::function<QString()> source);
    // Asked before the active profile is deleted: false keeps it.
    void SetResultsGuard(std::function<bool()> guard) { resultsGuard_ = std::move(guard); }

    QString ActiveLabel() const { return editor_.ActiveLabel(); }
    bool PanelOpen() const { return editor_.PanelState() != ProfileEditor::Panel::Closed; }
    const ProfileEditor& Editor() const { return editor_; }
    GuiPage* Gui() const { return gui_; }
    NetworkPage* Network() const { return network_; }

  Q_SIGNALS:
    // The dialog's tabs, OK and Cancel are disabled while the panel is open.
    void panelOpened(bool open);

  private:
    void BuildList();
    void BuildPanel();
    void OpenWith(std::optional<QString> (ProfileEditor::*open)(int));
    void FillPanel(const ProfileForm& form);
    ProfileForm ReadPanel() const;
    void Save();
    void CancelPanel();
    void Delete();
    void SetActive();
    void SelectionChanged();
    void ShowList();
    void ShowState();

    AppSettings& process_;
    ProfileEditor editor_;
    std::function<QString()> defaultAddress_;
    std::function<bool()> resultsGuard_;
    bool panelShown_ = false;

    QStackedLayout* stack_ = nullptr;
    QListWidget* lstProfiles = nullptr;
    QPushButton* cmdAddNewProfile = nullptr;
    QPushButton* cmdEditProfile = nullptr;
    QPushButton* cmdDeleteProfile = nullptr;
    QPushButton* cmdCopyProfile = nullptr;
    QPushButton* cmdSetActiveProfile = nullptr;
    QLabel* lActiveProfile = nullptr;

    QWidget* picProfileBaseFrame = nullptr;
    QLineEdit* txtProfileName = nullptr;
    QTabWidget* tsProfiles = nullptr;
    QPushButton* cmdSaveProfile = nullptr;
    QPushButton* cmdCancelProfile = nullptr;
    QueueSettingsPage* queue_ = nullptr;
    MessageDataPage* messageData_ = nullptr;
    GuiPage* gui_ = nullptr;
    NotificationPage* notification_ = nullptr;
    NetworkPage* network_ = nullptr;
};
