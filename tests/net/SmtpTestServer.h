#pragma once

#include <vector>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One mail as the loopback server received it.
struct ReceivedMail {
    QString helo;
    QString mailFrom;
    QStringList rcptTos;
    int peerPort = 0;
    QByteArray content;  // headers and body, dot-stuffing already undone
};

// The aiosmtpd server of tests/net/smtp_server.py on a free loopback port,
// started by the constructor and stopped by the destructor.
class SmtpTestServer {
  public:
    explicit SmtpTestServer(const QString& mode = QStringLiteral("normal"), bool lowPort = false,
                            uint16_t port = 0);
    ~SmtpTestServer();

    bool started() const { return m_port != 0; }
    uint16_t port() const { return m_port; }
    std::vector<ReceivedMail> mails() const;
    QStringList events() const;
    QString startupError() const { return m_error; }

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    uint16_t m_port = 0;
    QString m_error;
};

// A loopback port that nothing listens on.
uint16_t UnusedLoopbackPort();
