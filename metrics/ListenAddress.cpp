/*
 * Parses the text of a listening address and writes it back. Parse splits off the port, then takes
 * the host as loopback, bracketed IPv6 or plain IPv4, in that order. No name is looked up: apart
 * from "localhost", only literal addresses pass.
 */
#include "metrics/ListenAddress.h"

std::optional<ListenAddress> ListenAddress::Parse(const QString& text, QString* error) {
    const auto fail = [&](const QString& why) -> std::optional<ListenAddress> {
        // A null error is allowed. Both texts go into one arg call, so a "%2" typed by the user is
        // not replaced.
        if (error)
            *error = QStringLiteral(
                         "unusable metrics address \"%1\": %2 (expected ADDRESS:PORT, "
                         "for example 127.0.0.1:9464)")
                         .arg(text, why);
        return std::nullopt;
    };
    const QString t = text.trimmed();
    // The last colon, since IPv6 addresses hold colons themselves. "::1" without brackets splits
    // into ":" and port 1, and is then refused as IPv4 with the hint about brackets.
    const qsizetype colon = t.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return fail(QStringLiteral("no port"));
    QString host = t.left(colon);
    const QString portText = t.mid(colon + 1);
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    // toUInt accepts a leading plus sign, hence the separate test.
    if (!ok || port < 1 || port > 65535 || portText.startsWith(QLatin1Char('+')))
        return fail(QStringLiteral("the port must be a number from 1 to 65535"));
    ListenAddress a;
    a.port = static_cast<quint16>(port);
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        a.address = QHostAddress(QHostAddress::LocalHost);
        return a;
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
        // The protocol check refuses an IPv4 address in brackets, which setAddress alone would
        // accept.
        if (!a.address.setAddress(host) || a.address.protocol() != QAbstractSocket::IPv6Protocol)
            return fail(QStringLiteral("not an IPv6 address"));
        return a;
    }
    if (!a.address.setAddress(host) || a.address.protocol() != QAbstractSocket::IPv4Protocol)
        return fail(QStringLiteral("not an IPv4 address (write IPv6 addresses in brackets)"));
    return a;
}

QString ListenAddress::ToString() const {
    // The brackets keep the port apart from the address, in the form Parse reads.
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

// Only words the notice; whether it applies is for the caller to ask of BeyondLoopback.
QString BeyondLoopbackNotice(const QString& what, const ListenAddress& where) {
    return QStringLiteral(
               "%1 listens on %2, beyond loopback: anyone who reaches it reads the profile, "
               "queue manager and queue names, without authentication")
        .arg(what, where.ToString());
}
