#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

// Pushes a probe's figures with PUT to <url>/metrics/job/kavelin/profile/<profile>
// of a Prometheus Pushgateway, replacing what that group held before.
class PushgatewayClient : public QObject {
    Q_OBJECT
  public:
    explicit PushgatewayClient(QUrl base, QObject* parent = nullptr);
    ~PushgatewayClient() override;

    // An http or https URL with a host; std::nullopt with the reason otherwise.
    static std::optional<QUrl> ParseUrl(const QString& text, QString* error);
    // The group of one profile: percent-encoded, or base64url-encoded when
    // the name holds a "/" or is empty (which a path segment cannot carry).
    static QUrl GroupUrl(const QUrl& base, const QString& profile);

    // Starts a push unless one is still on its way (the next occasion then
    // carries the newer figures). The outcome comes with finished().
    void Push(const QString& profile, const QByteArray& body);
    // Waits for a push on its way, then pushes and waits for the answer, at
    // most timeoutMs in all. False with the reason in *error.
    bool PushAndWait(const QString& profile, const QByteArray& body, int timeoutMs, QString* error);
    bool Busy() const { return reply_ && !reply_->isFinished(); }

  Q_SIGNALS:
    // error is empty after a push the gateway accepted.
    void finished(const QString& error);

  private:
    QNetworkReply* Send(const QString& profile, const QByteArray& body);
    QString Outcome(QNetworkReply* reply) const;

    QUrl base_;
    std::unique_ptr<QNetworkAccessManager> network_;
    bool sent_ = false;  // the manager has started its thread
    QPointer<QNetworkReply> reply_;
};
