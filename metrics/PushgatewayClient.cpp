/*
 * Sends a text body by HTTP PUT to a URL built from the base address and a profile, and turns each
 * reply into an error string that is empty on success. Push returns at once and reports through
 * finished(), while PushAndWait runs a local event loop under one deadline and hands the outcome
 * back directly. Both send through Send, judge the answer in Outcome and share reply_, which tells
 * whether a push is still on its way. Destruction also waits a bounded time for the network
 * thread.
 */
#include "metrics/PushgatewayClient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "metrics/ThreadExit.h"

namespace {

// Applies to each request, so a push that nobody waits for ends too. Without it a silent gateway
// could keep Busy() true, and Push would skip the later ones.
constexpr int kTransferTimeoutMs = 10000;
// The kernel name of the thread a QNetworkAccessManager runs HTTP on.
constexpr char kManagerThread[] = "QNetworkAccessManager thread";

}  // namespace

PushgatewayClient::PushgatewayClient(QUrl base, QObject* parent)
    : QObject(parent),
      base_(std::move(base)),
      network_(std::make_unique<QNetworkAccessManager>()) {
    // Straight to the gateway, as with the mail server: a system proxy lookup
    // would start Qt's proxy-lookup thread, which is never joined.
    network_->setProxy(QNetworkProxy::NoProxy);
}

// The manager quits its thread on destruction but does not join it; the
// client is gone only once that thread has ended too.
PushgatewayClient::~PushgatewayClient() {
    // The ids are read while the manager still exists, since its thread can no longer be told
    // apart once it has begun to end.
    const QList<int> managerThreads = sent_ ? ThreadIdsNamed(kManagerThread) : QList<int>();
    network_.reset();
    if (!managerThreads.isEmpty())
        AwaitAnyThreadEnded(managerThreads, 2000);
}

std::optional<QUrl> PushgatewayClient::ParseUrl(const QString& text, QString* error) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    QString why;
    if (!url.isValid())
        why = url.errorString();
    else if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        why = QStringLiteral("only http and https are supported");
    else if (url.host().isEmpty())
        why = QStringLiteral("no host");
    else if (url.hasQuery() || url.hasFragment())
        why = QStringLiteral("a query or fragment has no place in it");
    if (why.isEmpty())
        return url;
    if (error)
        *error = QStringLiteral(
                     "unusable Pushgateway URL \"%1\": %2 (expected for example "
                     "http://127.0.0.1:9091)")
                     .arg(text, why);
    return std::nullopt;
}

QUrl PushgatewayClient::GroupUrl(const QUrl& base, const QString& profile) {
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path += QStringLiteral("/metrics/job/kavelin/");
    if (profile.isEmpty() || profile.contains(QLatin1Char('/'))) {
        // An empty name encodes to no characters at all, so a lone "=" keeps the segment from
        // being empty.
        const QByteArray encoded = profile.toUtf8().toBase64(QByteArray::Base64UrlEncoding);
        path += QStringLiteral("profile@base64/") +
                (encoded.isEmpty() ? QStringLiteral("=") : QString::fromLatin1(encoded));
    } else {
        path += QStringLiteral("profile/") + QString::fromLatin1(QUrl::toPercentEncoding(profile));
    }
    QUrl url = base;
    // The path is already percent-encoded; setting it in decoded mode would turn each "%" into
    // "%25".
    url.setPath(path, QUrl::StrictMode);
    return url;
}

QNetworkReply* PushgatewayClient::Send(const QString& profile, const QByteArray& body) {
    QNetworkRequest request(GroupUrl(base_, profile));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"));
    request.setTransferTimeout(kTransferTimeoutMs);
    sent_ = true;
    return network_->put(request, body);
}

QString PushgatewayClient::Outcome(QNetworkReply* reply) const {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString where = reply->url().toDisplayString();
    if (reply->error() != QNetworkReply::NoError) {
        const QByteArray said = reply->readAll().trimmed().left(200);
        return QStringLiteral("push to %1 failed: %2%3")
            .arg(where, reply->errorString(),
                 said.isEmpty() ? QString() : QStringLiteral(" (") + QString::fromUtf8(said) + ')');
    }
    // A reply can finish without a Qt error and still carry a status outside 200 to 299.
    if (status < 200 || status > 299)
        return QStringLiteral("push to %1 failed: HTTP status %2").arg(where).arg(status);
    return QString();
}

void PushgatewayClient::Push(const QString& profile, const QByteArray& body) {
    if (Busy())
        return;
    QNetworkReply* reply = Send(profile, body);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        const QString error = Outcome(reply);
        reply->deleteLater();
        Q_EMIT finished(error);
    });
}

// One deadline covers both waits: with 10000 ms, an earlier push that takes 4000 leaves 6000 for
// this one. The local loop keeps delivering events, so other slots, including those on finished(),
// may run before this returns.
bool PushgatewayClient::PushAndWait(const QString& profile, const QByteArray& body, int timeoutMs,
                                    QString* error) {
    QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    const auto await = [&](QNetworkReply* reply) {
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        timer.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        // A reply that has already finished does not signal again; entering the loop would then
        // wait for the timer.
        if (!reply->isFinished())
            loop.exec();
        timer.stop();
    };
    if (Busy()) {
        await(reply_.data());
        if (Busy())
            reply_->abort();  // reported by its own handler
    }
    QString outcome;
    if (timedOut) {
        outcome = QStringLiteral("push to %1 failed: no answer within %2 ms")
                      .arg(GroupUrl(base_, profile).toDisplayString())
                      .arg(timeoutMs);
    } else {
        QNetworkReply* reply = Send(profile, body);
        reply_ = reply;
        await(reply);
        // Only after a timeout is the reply still running here. timedOut then selects the message,
        // as Outcome would merely report a cancelled operation.
        if (!reply->isFinished())
            reply->abort();
        outcome = timedOut ? QStringLiteral("push to %1 failed: no answer within %2 ms")
                                 .arg(reply->url().toDisplayString())
                                 .arg(timeoutMs)
                           : Outcome(reply);
        reply->deleteLater();
    }
    if (error)
        *error = outcome;
    return outcome.isEmpty();
}
