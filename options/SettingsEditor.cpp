#include "options/SettingsEditor.h"

#include "options/SetupScripts.h"
#include "options/StoreWrites.h"
#include "options/WholeNumber.h"

SettingsEditor::SettingsEditor(AppSettings& processSettings)
    : process_(processSettings), working_(processSettings) {}

void SettingsEditor::Open() {
    working_ = process_;
}

MailForm SettingsEditor::MailFill() const {
    return {working_.SMTPServer.trimmed(), QString::number(working_.PortNumber),
            working_.DefaultEMail.trimmed(), working_.UseProfileNameAsSubject};
}

std::optional<SettingsEditor::Refusal> SettingsEditor::Ok(const QString& activeLabel,
                                                          const MailForm& mail,
                                                          const PageReader& readPages) {
    AppSettings confirmed = working_;
    confirmed.ActiveProfile = activeLabel;
    if (readPages)
        readPages(confirmed);
    if (const auto problem = SetupScriptValuesProblem(
            confirmed.LocalQueueManager.trimmed(), confirmed.RemoteQueueManager.trimmed(),
            confirmed.LocalIP.trimmed(), confirmed.RemoteIP.trimmed(), EmptyValue::Allowed))
        return Refusal{problem->control, problem->message};
    const auto port = ParseWholeNumber(mail.portNumber);
    if (!port || *port < 1 || *port > 65535) {
        return Refusal{QStringLiteral("txtPortNumber"),
                       QStringLiteral("\"Port number\" on the Mail page must be a whole number "
                                      "from 1 to 65535.")};
    }
    confirmed.SMTPServer = mail.smtpServer;
    confirmed.PortNumber = int32_t(*port);
    confirmed.DefaultEMail = mail.defaultEMail;
    confirmed.UseProfileNameAsSubject = mail.useProfileNameAsSubject;
    confirmed.ForceNew = confirmed.ActiveProfile.full() != process_.ActiveProfile.full();
    if (const StoreOutcome out = SaveSettingsChecked(confirmed, working_); !out)
        return Refusal{
            QString(),
            QStringLiteral("The application settings were not saved: %1.").arg(out.reason)};
    working_ = confirmed;
    process_ = confirmed;
    return std::nullopt;
}

void SettingsEditor::Cancel() {
    process_.ForceNew = process_.ActiveProfile.full() != working_.ActiveProfile.full();
}
