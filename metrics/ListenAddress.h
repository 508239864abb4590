#pragma once

#include <optional>

#include <QHostAddress>
#include <QString>

// Where /metrics is served: "ADDRESS:PORT", "[IPv6]:PORT", or ":PORT" and
// "localhost:PORT" for the loopback address. Only an address given in
// full leaves the loopback interface.
struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;

    // std::nullopt, with the reason in *error, for text that is none of those.
    static std::optional<ListenAddress> Parse(const QString& text, QString* error);
    QString ToString() const;
    // "0", "0.0.0.0" and "[::]" mean every interface: beyond loopback too.
    bool BeyondLoopback() const { return !address.isLoopback(); }
};

// What is said on standard error when an endpoint listens beyond loopback.
QString BeyondLoopbackNotice(const QString& what, const ListenAddress& where);
