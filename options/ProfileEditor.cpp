/*
 * Holds the state of a profile list and its edit panel, and carries profiles between the store,
 * the form and the running settings. Edit, Copy, Delete and SetActive work on the entry selected_
 * points to in profiles_, and each refill of the list drops that selection. Opening the panel
 * fills working_ and then form_; Save reads the form over a copy of working_, stores it, and
 * closes the panel only when that succeeded. The settings and the active record are held by
 * reference, so both must outlive the editor.
 */
#include "options/ProfileEditor.h"

#include "options/ReconnectDecision.h"
#include "options/StoreWrites.h"
#include "settings/ProfileStore.h"

ProfileEditor::ProfileEditor(AppSettings& processSettings, ProfileSettings& activeProfile)
    : process_(processSettings), active_(activeProfile), working_(NewProfile()) {}

void ProfileEditor::Open() {
    RefillList();
    buttons_ = Buttons{};
    label_ = process_.ActiveProfile.trimmed();
    working_ = NewProfile();
    panel_ = Panel::Closed;
}

void ProfileEditor::Select(int row) {
    // A row outside the list means no selection: with three profiles, 0 to 2 are kept, while 3
    // becomes -1. The methods that need an entry test selected_ themselves and do not rely on the
    // buttons.
    selected_ = row >= 0 && row < profiles_.size() ? row : -1;
    if (selected_ >= 0) {
        buttons_.addNew = true;
        EnableSelectionButtons(true);
    }
}

void ProfileEditor::EnableSelectionButtons(bool enabled) {
    buttons_.edit = enabled;
    buttons_.del = enabled;
    buttons_.copy = enabled;
    buttons_.setActive = enabled;
}

// The old index is dropped because it may name another profile, or none, in the new list.
void ProfileEditor::RefillList() {
    profiles_ = ListProfiles();
    selected_ = -1;
}

void ProfileEditor::OpenPanel(Panel panel, const ProfileSettings& record, int shownBufferIndex) {
    panel_ = panel;
    working_ = record;
    // Filled from working_, so the record has to be assigned first.
    form_ = FillProfileForm(working_, shownBufferIndex);
    buttons_.list = false;
    buttons_.addNew = false;
    buttons_.del = false;
    buttons_.copy = false;
    buttons_.setActive = false;
}

// Gives the message to show, or nullopt on success; *loaded is written only on success.
std::optional<QString> ProfileEditor::LoadSelected(const QString& noSelection,
                                                   ProfileSettings* loaded) {
    if (selected_ < 0)
        return noSelection;
    const QString name = TrimBlanks(profiles_[selected_]);
    if (auto record = LoadProfile(name)) {
        *loaded = *record;
        return std::nullopt;
    }
    // Asked only after a failed load, to tell a profile that has gone from one whose values cannot
    // be read.
    if (!ProfileExists(name))
        return QStringLiteral("The profile \"%1\" no longer exists.").arg(name);
    return QStringLiteral(
               "The profile \"%1\" cannot be opened: one of its stored values is not "
               "valid.")
        .arg(name);
}

std::optional<QString> ProfileEditor::AddNew(int shownBufferIndex) {
    OpenPanel(Panel::NewProfile, NewProfile(), shownBufferIndex);
    // Save stays off until NameTyped gets a text that is not empty.
    saveEnabled_ = false;
    return std::nullopt;
}

std::optional<QString> ProfileEditor::Edit(int shownBufferIndex) {
    ProfileSettings record;
    if (auto message = LoadSelected(QStringLiteral("You have to select a profile first."), &record))
        return message;
    const QString entry = TrimBlanks(profiles_[selected_]);
    // A flag stored earlier must not enter the working copy, which Save starts from.
    record.ReconnectRequired = false;
    OpenPanel(Panel::ExistingProfile, record, shownBufferIndex);
    // Save stores under the name box. A stored ProfileName that does not name
    // this key (a profile written by another tool) would save elsewhere, so
    // the box shows the key then.
    if (form_.profileName.compare(entry, Qt::CaseInsensitive) != 0)
        form_.profileName = entry;
    saveEnabled_ = true;
    return std::nullopt;
}

std::optional<QString> ProfileEditor::Copy(int shownBufferIndex) {
    ProfileSettings record;
    if (auto message =
            LoadSelected(QStringLiteral("You have to select a profile to copy."), &record))
        return message;
    const QString entry = TrimBlanks(profiles_[selected_]);
    OpenPanel(Panel::NewProfile, record, shownBufferIndex);
    // Only the form gets the new name; working_ keeps that of the source until Save. As a new
    // panel, a copy is covered by ReplacedProfile if "Copy of X" is already listed.
    form_.profileName = QStringLiteral("Copy of ") + entry;
    saveEnabled_ = true;
    return std::nullopt;
}

void ProfileEditor::NameTyped(const QString& text) {
    if (!text.isEmpty())
        saveEnabled_ = true;
}

std::optional<QString> ProfileEditor::ReplacedProfile(const ProfileForm& form) const {
    if (panel_ != Panel::NewProfile)
        return std::nullopt;
    const QString name = TrimBlanks(form.profileName);
    for (const QString& listed : profiles_) {
        // Typing "abc" with "ABC" in the list returns "ABC", the listed spelling.
        if (TrimBlanks(listed).compare(name, Qt::CaseInsensitive) == 0)
            return TrimBlanks(listed);
    }
    return std::nullopt;
}

std::optional<FormProblem> ProfileEditor::Save(const ProfileForm& form) {
    // The store takes a backslash as a step down its tree: "Sub\Name" would
    // become a key the list shows as "Sub", with none of these settings.
    if (form.profileName.contains(QLatin1Char('\\'))) {
        return FormProblem{ProfilePage::QueueSettings, QStringLiteral("txtProfileName"),
                           QStringLiteral("The profile name \"%1\" cannot hold a backslash (\\).")
                               .arg(TrimBlanks(form.profileName))};
    }
    // Works on a copy, so a refused save leaves working_ as it was when the panel opened.
    ProfileSettings saved = working_;
    if (auto problem = ReadProfileForm(form, saved))
        return problem;
    // Must come after the form is read and before active_ is replaced below; later, the old values
    // to compare with would be gone.
    ApplyReconnectDecision(saved, active_);
    const QString name = TrimBlanks(form.profileName);
    if (const StoreOutcome out = SaveProfileChecked(saved, name); !out) {
        // A name of blanks trims to nothing, so the message then quotes the text as typed.
        return FormProblem{ProfilePage::QueueSettings, QString(),
                           QStringLiteral("The profile \"%1\" was not saved: %2.")
                               .arg(name.isEmpty() ? form.profileName : name, out.reason)};
    }
    working_ = saved;
    // Only the profile being measured is taken over at once; another one
    // would change the queues of a run under the active profile's name.
    if (name.compare(process_.ActiveProfile.trimmed(), Qt::CaseInsensitive) == 0)
        active_ = saved;
    form_ = form;
    ClosePanel();
    // Makes a new name show up; the selection it drops fits the buttons ClosePanel has just
    // disabled.
    RefillList();
    return std::nullopt;
}

void ProfileEditor::ClosePanel() {
    panel_ = Panel::Closed;
    buttons_.list = true;
    buttons_.addNew = true;
    EnableSelectionButtons(false);
}

void ProfileEditor::CancelPanel() {
    ClosePanel();
    selected_ = -1;
}

std::optional<QString> ProfileEditor::SetActive() {
    if (selected_ < 0)
        return QStringLiteral("You have to select a profile first.");
    // Only the label changes. process_.ActiveProfile keeps its name, so Save and Delete still go
    // by the old active profile.
    label_ = profiles_[selected_];
    return std::nullopt;
}

std::optional<QString> ProfileEditor::Delete(const Confirm& confirm) {
    if (selected_ < 0)
        return QStringLiteral("You have to select a profile to delete.");
    // Copied before RefillList replaces the list and resets the index.
    const QString name = TrimBlanks(profiles_[selected_]);
    const bool wasActive = name == process_.ActiveProfile.trimmed();
    if (!confirm(QStringLiteral("Delete Profile"),
                 wasActive ? QStringLiteral("Really want to delete the active profile?")
                           : QStringLiteral("Really want to delete selected profile?"))) {
        // Declining gives no message, just as a completed delete does.
        return std::nullopt;
    }
    const StoreOutcome deleted = DeleteProfileChecked(name);
    // Done after a failure too, so the list shows what the store holds now.
    RefillList();
    if (!deleted)
        return QStringLiteral("The profile \"%1\" was not deleted: %2.").arg(name, deleted.reason);
    if (!wasActive)
        return std::nullopt;
    const StoreOutcome cleared = ClearStoredActiveProfile();
    // Cleared even if storing the empty name failed, because the profile itself is gone by now.
    process_.ActiveProfile = QString();
    label_.clear();
    if (!cleared) {
        return QStringLiteral(
                   "The profile \"%1\" was deleted, but the setting ActiveProfile "
                   "could not be stored as empty: %2.")
            .arg(name, cleared.reason);
    }
    return std::nullopt;
}
