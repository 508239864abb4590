/*
 * Turns the test for a password in a URL into a form problem that stops a save; a name without one
 * gives nullopt and the save goes on.
 */
#include "options/BrokerUrlRule.h"

#include "settings/UrlPassword.h"

std::optional<FormProblem> ConnectionNamePasswordProblem(const QString& connectionName) {
    if (!UrlCarriesPassword(connectionName))
        return std::nullopt;
    return FormProblem{ProfilePage::QueueSettings, QStringLiteral("txtConnectionName"),
                       QStringLiteral("The broker URL holds a password, which would be stored "
                                      "with the profile. Give the URL without it, and put the "
                                      "login and password into ~/.netrc.")};
}
