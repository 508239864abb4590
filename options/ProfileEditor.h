#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include "options/ProfileForm.h"
#include "settings/AppSettings.h"
#include "settings/ProfileSettings.h"

// The Profiles page of the options dialog without its widgets: the profile
// list and its buttons, the active-profile label, the panel with its working
// copy, and Add New, Edit, Copy, Save, Cancel, Delete and Set Active. It works
// on the process-wide settings and active profile record it is given.
class ProfileEditor {
  public:
    enum class Panel { Closed, NewProfile, ExistingProfile };

    // Which controls outside the panel are enabled.
    struct Buttons {
        bool list = true;
        bool addNew = true;
        bool edit = false;
        bool del = false;
        bool copy = false;
        bool setActive = false;
        bool operator==(const Buttons&) const = default;
    };

    // Asked before a delete: true to go on.
    using Confirm = std::function<bool(const QString& title, const QString& text)>;

    ProfileEditor(AppSettings& processSettings, ProfileSettings& activeProfile);

    // The opening steps of the dialog: the list from the store with no entry
    // selected, the label from the process-wide settings, the working copy
    // with the new-record defaults.
    void Open();

    const QStringList& Profiles() const { return profiles_; }
    int Selected() const { return selected_; }
    // Choosing an entry enables the buttons that need one.
    void Select(int row);
    const QString& ActiveLabel() const { return label_; }
    Panel PanelState() const { return panel_; }
    const Buttons& ButtonStates() const { return buttons_; }
    bool SaveEnabled() const { return saveEnabled_; }
    bool NameBoxEnabled() const { return panel_ == Panel::NewProfile; }
    const ProfileSettings& WorkingCopy() const { return working_; }
    // What the panel's controls show after it was opened.
    const ProfileForm& Form() const { return form_; }

    // Open the panel; each gives the message to show instead when it does
    // not open. `shownBufferIndex` is the Buffer Size entry shown now.
    std::optional<QString> AddNew(int shownBufferIndex);
    std::optional<QString> Edit(int shownBufferIndex);
    std::optional<QString> Copy(int shownBufferIndex);

    // Typing in the name box: a name of one character (a blank counts)
    // enables Save for good.
    void NameTyped(const QString& text);

    // Reads the form, decides on a new session, stores the profile and
    // closes the panel. Refused (panel open, nothing stored) with the problem
    // to show; a problem with an empty control comes from the store.
    std::optional<FormProblem> Save(const ProfileForm& form);
    // The stored profile that Save would replace: that of a new panel (Add
    // New, Copy) whose name is one in the list, in any letter case.
    std::optional<QString> ReplacedProfile(const ProfileForm& form) const;
    // Closes the panel; nothing is stored.
    void CancelPanel();

    // The message to show, if any.
    std::optional<QString> SetActive();
    std::optional<QString> Delete(const Confirm& confirm);

  private:
    void ClosePanel();
    void RefillList();
    void EnableSelectionButtons(bool enabled);
    std::optional<QString> LoadSelected(const QString& noSelection, ProfileSettings* loaded);
    void OpenPanel(Panel panel, const ProfileSettings& record, int shownBufferIndex);

    AppSettings& process_;
    ProfileSettings& active_;
    QStringList profiles_;
    int selected_ = -1;
    QString label_;
    Panel panel_ = Panel::Closed;
    Buttons buttons_;
    bool saveEnabled_ = false;
    ProfileSettings working_;
    ProfileForm form_;
};
