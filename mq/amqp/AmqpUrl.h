#pragma once

#include <QString>

// A broker URL of an AMQP profile: amqp://[user@]host[:port] or amqps://...
// A URL that carries a password is refused: passwords live in ~/.netrc.
struct AmqpUrl {
    bool tls = false;
    QString host;                  // IPv6 literals without brackets
    QString port;                  // 5672 (amqp) or 5671 (amqps) when the URL names none
    QString user;                  // empty: the login comes from ~/.netrc, or none at all
    QString error;                 // why the text is no usable URL; empty when it is
    bool carriesPassword = false;  // refused for the password it holds

    bool ok() const { return error.isEmpty(); }
    // scheme://host:port without the user, for status texts.
    QString display() const;

    static AmqpUrl Parse(const QString& text);
};
