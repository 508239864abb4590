#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QTcpServer>

// A loopback SMTP server in the test's own event loop that answers as its script
// says: for the faults of real servers that aiosmtpd does not show (over-long
// lines, unasked replies, 421 at odd times, refusals for now).
class ScriptedSmtpServer {
  public:
    struct Answer {
        QByteArray bytes;    // sent as they are, in one write
        bool close = false;  // then the server closes the connection
    };
    // What the server says to a command line (without its line end) of a
    // connection (counted from 0). The end of the mail content comes as ".".
    using Script = std::function<Answer(int connection, const QByteArray& command)>;

    struct Connection {
        qint64 openedMs = 0;           // since the server started
        QList<QByteArray> commands;    // every command line, in order
        QList<QByteArray> contents;    // the mail contents (dot-stuffing undone)
    };

    // `greeting` for each connection; `script` for every command.
    ScriptedSmtpServer(std::function<Answer(int connection)> greeting, Script script);
    ~ScriptedSmtpServer();

    uint16_t port() const { return m_server.serverPort(); }
    const std::vector<Connection>& connections() const { return m_connections; }
    // Every mail content of every connection, in order.
    QList<QByteArray> contents() const;

    // What a well-behaved server answers.
    static Answer Usual(const QByteArray& command);
    static Answer Greeting();

  private:
    struct Session;
    void accept();

    QTcpServer m_server;
    QElapsedTimer m_clock;
    std::function<Answer(int)> m_greeting;
    Script m_script;
    std::vector<Connection> m_connections;
    std::vector<std::unique_ptr<Session>> m_sessions;
};
