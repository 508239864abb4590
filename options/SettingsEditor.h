#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "settings/AppSettings.h"

// What the Mail page's controls show.
struct MailForm {
    QString smtpServer;
    QString portNumber;
    QString defaultEMail;
    bool useProfileNameAsSubject = false;
};

// The frame of the options dialog without its widgets: the working copy of
// the application settings, the Mail page, and what OK and Cancel store.
class SettingsEditor {
  public:
    explicit SettingsEditor(AppSettings& processSettings);

    // Opening: the working copy becomes a copy of the process-wide settings.
    void Open();
    const AppSettings& WorkingCopy() const { return working_; }
    MailForm MailFill() const;

    // Reads the other pages' fields into the working copy (OK step 1).
    using PageReader = std::function<void(AppSettings& working)>;

    // Why OK was refused: the message to show and the control it is about
    // (empty when the store refused the write).
    struct Refusal {
        QString control;
        QString message;
    };

    // OK: the active-profile label, the pages and the Mail page into the
    // working copy, ForceNew, then the process-wide settings replaced and
    // stored. Refused (a setup-script value that could add MQSC of its own, a
    // port that is not a whole number from 1 to 65535, a store write that
    // failed): the dialog stays open and the process-wide settings are
    // unchanged.
    std::optional<Refusal> Ok(const QString& activeLabel, const MailForm& mail,
                              const PageReader& readPages);
    // Cancel: ForceNew of the process-wide settings says whether the active
    // profile was deleted meanwhile. Nothing is stored.
    void Cancel();

  private:
    AppSettings& process_;
    AppSettings working_;
};
