/*
 * Turns the broker URL text of a profile into its parts, or into a refusal that says why the text
 * cannot be used. Parse runs its checks in a fixed order and returns at the first that fails, so
 * the fields are filled only for a URL that passed them all; a refusal carries nothing but its
 * error text and the password mark.
 */
#include "mq/amqp/AmqpUrl.h"

#include <QUrl>

#include "settings/UrlPassword.h"

namespace {

AmqpUrl Refused(const QString& why) {
    AmqpUrl url;
    url.error = why;
    return url;
}

// The URL as messages repeat it: user information is never shown.
QString Redacted(const QString& text) {
    const qsizetype start = text.indexOf(QLatin1String("//"));
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (start < 0 || at < start)
        return text;
    return text.left(start + 2) + QStringLiteral("***") + text.mid(at);
}

}  // namespace

QString AmqpUrl::display() const {
    // An IPv6 host is kept without brackets, so they are put back here; otherwise ::1 and port
    // 5672 would run together as ::1:5672 instead of [::1]:5672.
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return (tls ? QStringLiteral("amqps://") : QStringLiteral("amqp://")) + shownHost +
           QLatin1Char(':') + port;
}

AmqpUrl AmqpUrl::Parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return Refused(
            QStringLiteral("No broker URL given (amqp://host:port or amqps://host:port)"));
    const QUrl url(trimmed, QUrl::StrictMode);
    // Tested before the URL's form, so that a text found to carry a password returns before the
    // messages below that quote the URL.
    if (UrlCarriesPassword(trimmed)) {
        AmqpUrl refused =
            Refused(QStringLiteral("The broker URL carries a password; it is "
                                   "refused. Put the login and password into "
                                   "~/.netrc instead"));
        refused.carriesPassword = true;
        return refused;
    }
    const QString shown = Redacted(trimmed);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("amqp") && scheme != QLatin1String("amqps")))
        return Refused(QStringLiteral("The broker URL '%1' is not of the form amqp://host:port or "
                                      "amqps://host:port")
                           .arg(shown));
    if (url.host().isEmpty())
        return Refused(QStringLiteral("The broker URL '%1' names no host").arg(shown));
    if (!(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment())
        return Refused(QStringLiteral("The broker URL '%1' may hold only the host and port; the "
                                      "virtual host goes into Queue Manager")
                           .arg(shown));
    AmqpUrl parsed;
    parsed.tls = scheme == QLatin1String("amqps");
    parsed.host = url.host();
    // The argument is only the default for a URL without a port; an explicit :0 still arrives as 0
    // and is refused next.
    const int port = url.port(parsed.tls ? 5671 : 5672);
    if (port <= 0)
        return Refused(QStringLiteral("The broker URL '%1' names port 0").arg(trimmed));
    parsed.port = QString::number(port);
    parsed.user = url.userName();
    return parsed;
}
