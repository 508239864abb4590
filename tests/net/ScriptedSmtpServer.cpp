/*
 * Each accepted socket gets a Session with its parsing state and a Connection with the record that
 * tests read; one index leads to both. Incoming bytes are cut into lines, recorded, given to the
 * script and answered, all in signal handlers, so nothing moves unless the test runs its event
 * loop. Both lists only grow while the server lives, which keeps the indexes valid.
 */
#include "tests/net/ScriptedSmtpServer.h"

#include <utility>

#include <QTcpSocket>

struct ScriptedSmtpServer::Session {
    QTcpSocket* socket = nullptr;
    int index = 0;
    QByteArray buffer;
    bool inData = false;
    QByteArray content;
};

ScriptedSmtpServer::ScriptedSmtpServer(std::function<Answer(int)> greeting, Script script)
    : m_greeting(std::move(greeting)), m_script(std::move(script)) {
    m_clock.start();
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    m_server.listen(QHostAddress::LocalHost, 0);
}

ScriptedSmtpServer::~ScriptedSmtpServer() {
    for (auto& session : m_sessions) {
        if (session->socket) {
            // This is QObject::disconnect, which cuts the signals. The sockets belong to m_server
            // and outlive the sessions, so a handler left connected would use a destroyed Session.
            session->socket->disconnect();
            session->socket->abort();
        }
    }
}

QList<QByteArray> ScriptedSmtpServer::contents() const {
    QList<QByteArray> all;
    for (const Connection& c : m_connections)
        all += c.contents;
    return all;
}

ScriptedSmtpServer::Answer ScriptedSmtpServer::Greeting() {
    return {"220 scripted.test ready\r\n"};
}

ScriptedSmtpServer::Answer ScriptedSmtpServer::Usual(const QByteArray& command) {
    const QByteArray verb = command.left(4).toUpper();
    if (verb == "HELO")
        return {"250 scripted.test\r\n"};
    if (verb == "DATA")
        return {"354 go on\r\n"};
    if (command == ".")
        return {"250 queued\r\n"};
    if (verb == "QUIT")
        return {"221 bye\r\n", true};
    return {"250 ok\r\n"};
}

void ScriptedSmtpServer::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto session = std::make_unique<Session>();
        session->socket = socket;
        session->index = static_cast<int>(m_connections.size());
        m_connections.push_back({m_clock.elapsed(), {}, {}});
        Session* s = session.get();
        m_sessions.push_back(std::move(session));

        const auto answer = [this, s](const Answer& a) {
            if (!a.bytes.isEmpty())
                s->socket->write(a.bytes);
            if (a.close)
                s->socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, s, answer] {
            s->buffer += s->socket->readAll();
            qsizetype end;
            // The state is checked for every line: once an answer has closed the connection,
            // commands that came in the same read are neither recorded nor answered.
            while (s->socket->state() == QAbstractSocket::ConnectedState &&
                   (end = s->buffer.indexOf('\n')) >= 0) {
                QByteArray line = s->buffer.left(end);
                s->buffer.remove(0, end + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                Connection& c = m_connections[static_cast<size_t>(s->index)];
                if (s->inData) {
                    if (line != ".") {
                        // Undoes dot-stuffing: "..a" on the wire is kept as ".a".
                        s->content += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
                        continue;
                    }
                    s->inData = false;
                    // The closing "." goes on below as a command, so the script can accept or
                    // refuse the mail.
                    c.contents << std::exchange(s->content, {});
                }
                c.commands << line;
                const Answer a = m_script(s->index, line);
                // Only a 354 answer opens the content. After a refused DATA the next line is a
                // command again.
                if (line.left(4).toUpper() == "DATA" && a.bytes.startsWith("354"))
                    s->inData = true;
                answer(a);
            }
        });
        answer(m_greeting(s->index));
    }
}
