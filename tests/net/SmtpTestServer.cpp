/*
 * Runs the Python mail server as a child process and talks to it in three ways: a "PORT n" line on
 * its standard output, files in a temporary directory, and the end of its standard input as the
 * sign to stop. A failed start leaves the port at 0, so tests check started() first. The mails and
 * events are read from the directory on each call, so they can be polled while the server runs,
 * but they go with the object.
 */
#include "tests/net/SmtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

SmtpTestServer::SmtpTestServer(const QString& mode, bool lowPort, uint16_t port) {
    const QString script =
        qEnvironmentVariable("KAVELIN_SOURCE_DIR", QStringLiteral(KAVELIN_SOURCE_DIR)) +
        QStringLiteral("/tests/net/smtp_server.py");
    // Python's error output goes to the test's own, so it cannot mix with the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{script, QStringLiteral("--dir"), m_dir.path(), QStringLiteral("--mode"), mode};
    if (lowPort)
        args << QStringLiteral("--low-port");
    if (port != 0)
        args << QStringLiteral("--port") << QString::number(port);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return;
    }
    QByteArray line;
    // The line may come in pieces, so they are joined up to the line end. A server that exits or
    // stays silent for 10 seconds ends the wait.
    while (!line.endsWith('\n') && m_process.waitForReadyRead(10000))
        line += m_process.readLine();
    if (!line.startsWith("PORT ")) {
        m_error = QStringLiteral("server did not report its port: ") + QString::fromUtf8(line);
        return;
    }
    // "PORT 40123" gives 40123; text that is no number gives 0, which counts as not started.
    m_port = static_cast<uint16_t>(line.mid(5).trimmed().toUInt());
}

SmtpTestServer::~SmtpTestServer() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();  // the server ends at the end of its input
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

std::vector<ReceivedMail> SmtpTestServer::mails() const {
    std::vector<ReceivedMail> result;
    const QDir dir(m_dir.path());
    // Sorted by name, so the mails come in the order of their file names, which callers that index
    // the result depend on.
    const QStringList names =
        dir.entryList({QStringLiteral("mail-*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        ReceivedMail mail;
        mail.helo = object.value(u"helo").toString();
        mail.mailFrom = object.value(u"mail_from").toString();
        for (const auto& value : object.value(u"rcpt_tos").toArray())
            mail.rcptTos.append(value.toString());
        mail.peerPort = object.value(u"peer_port").toInt();
        // Base64 carries the mail's raw bytes through JSON, which holds only text.
        mail.content = QByteArray::fromBase64(object.value(u"content").toString().toLatin1());
        result.push_back(mail);
    }
    return result;
}

QStringList SmtpTestServer::events() const {
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("events.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

uint16_t UnusedLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();  // free again once the server goes
}
