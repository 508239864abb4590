#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

// Pushes a probe's figures with PUT to
// <url>/metrics/job/kavelin/instance/<instance>/profile/<profile> of a
// Prometheus Pushgateway, replacing what that group held before, so that
// probes on several machines with the same profile keep groups of their own.
// Userinfo in the URL becomes an Authorization header and appears in no
// text: every URL the client names is shown without it.
class PushgatewayClient : public QObject {
    Q_OBJECT
  public:
    explicit PushgatewayClient(QUrl base, QString instance = QStringLiteral("probe"),
                               QObject* parent = nullptr);
    ~PushgatewayClient() override;

    // An http or https URL with a host; std::nullopt with the reason otherwise.
    static std::optional<QUrl> ParseUrl(const QString& text, QString* error);
    // The group of one probe: each value percent-encoded, or base64url-encoded
    // when it holds a "/" or is empty (which a path segment cannot carry).
    static QUrl GroupUrl(const QUrl& base, const QString& instance, const QString& profile);
    // `text` with any userinfo of a URL in it removed.
    static QString WithoutUserInfo(const QString& text);

    // Starts a push unless one is still on its way (the next occasion then
    // carries the newer figures). The outcome comes with finished().
    void Push(const QString& profile, const QByteArray& body);
    // Waits for a push on its way, then pushes and waits for the answer, at
    // most timeoutMs in all. False with the reason in *error.
    bool PushAndWait(const QString& profile, const QByteArray& body, int timeoutMs, QString* error);
    // Deletes the group of the profile and waits for the answer.
    bool DeleteAndWait(const QString& profile, int timeoutMs, QString* error);
    bool Busy() const { return reply_ && !reply_->isFinished(); }

  Q_SIGNALS:
    // error is empty after a push the gateway accepted.
    void finished(const QString& error);

  private:
    QNetworkRequest Request(const QString& profile) const;
    QNetworkReply* Send(const QString& profile, const QByteArray& body);
    QString Outcome(QNetworkReply* reply, const char* what) const;
    // Waits for `reply`, at most until `deadline`; false when it ran out.
    bool Await(QNetworkReply* reply, const QDeadlineTimer& deadline);

    QUrl base_;  // without userinfo
    QByteArray authorization_;
    QString instance_;
    std::unique_ptr<QNetworkAccessManager> network_;
    bool sent_ = false;  // the manager has started its thread
    QPointer<QNetworkReply> reply_;
};
