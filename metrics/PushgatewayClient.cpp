/*
 * Sends metric texts to a Pushgateway group over HTTP and turns the answer into a string that is
 * empty on success. The constructor splits the credentials from the address, Request builds the
 * group's URL and header from what was kept, and Send puts the body on its way. Push returns at
 * once and answers through finished(), while PushAndWait and DeleteAndWait run a nested event loop
 * in Await against one deadline. Both push paths share reply_, through which Busy() keeps them
 * from overlapping.
 */
#include "metrics/PushgatewayClient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include "metrics/ThreadExit.h"

namespace {

// Push has no deadline of its own: without this limit a silent gateway would leave Busy() true,
// and later calls of Push would return without sending.
constexpr int kTransferTimeoutMs = 10000;
// The kernel name of the thread a QNetworkAccessManager runs HTTP on.
constexpr char kManagerThread[] = "QNetworkAccessManager thread";

}  // namespace

PushgatewayClient::PushgatewayClient(QUrl base, QString instance, QObject* parent)
    : QObject(parent),
      instance_(std::move(instance)),
      network_(std::make_unique<QNetworkAccessManager>()) {
    if (!base.userInfo().isEmpty()) {
        const QByteArray pair = base.userName(QUrl::FullyDecoded).toUtf8() + ':' +
                                base.password(QUrl::FullyDecoded).toUtf8();
        authorization_ = "Basic " + pair.toBase64();
    }
    base.setUserInfo(QString());
    base_ = std::move(base);
    // Straight to the gateway, as with the mail server: a system proxy lookup
    // would start Qt's proxy-lookup thread, which is never joined.
    network_->setProxy(QNetworkProxy::NoProxy);
    // Credentials go only as the header above, never from a cache or a prompt.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// The manager quits its thread on destruction but does not join it; the
// client is gone only once that thread has ended too.
PushgatewayClient::~PushgatewayClient() {
    // The ids are taken before the reset, while the thread is still there to be found. With
    // nothing sent there is no thread to wait for.
    const QList<int> managerThreads = sent_ ? ThreadIdsNamed(kManagerThread) : QList<int>();
    network_.reset();
    if (!managerThreads.isEmpty())
        AwaitAnyThreadEnded(managerThreads, 2000);
}

QString PushgatewayClient::WithoutUserInfo(const QString& text) {
    // scheme://userinfo@host: everything from "//" to the last "@" of the
    // word, so that a password with a "/" in it goes too.
    static const QRegularExpression userInfo(QStringLiteral("(//)[^\\s\"]*@"));
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1"));
    return out;
}

std::optional<QUrl> PushgatewayClient::ParseUrl(const QString& text, QString* error) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    QString why;
    // Qt's own reason quotes pieces of the text, a password among them.
    if (!url.isValid())
        why = QStringLiteral("not a valid URL");
    else if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        why = QStringLiteral("only http and https are supported");
    else if (url.host().isEmpty())
        why = QStringLiteral("no host");
    else if (url.hasQuery() || url.hasFragment())
        why = QStringLiteral("a query or fragment has no place in it");
    // The returned URL still holds its userinfo, which the constructor needs for the header; the
    // error text below is stripped of it.
    if (why.isEmpty())
        return url;
    if (error)
        *error = QStringLiteral(
                     "unusable Pushgateway URL \"%1\": %2 (expected for example "
                     "http://127.0.0.1:9091)")
                     .arg(WithoutUserInfo(text), why);
    return std::nullopt;
}

QUrl PushgatewayClient::GroupUrl(const QUrl& base, const QString& instance,
                                 const QString& profile) {
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path += QStringLiteral("/metrics/job/kavelin");
    const auto label = [&](const char* name, const QString& value) {
        // For a base path /gw/, instance probe and profile a/b the path becomes
        // /gw/metrics/job/kavelin/instance/probe/profile@base64/YS9i. An empty value has an empty
        // base64 form, so a lone "=" stands in to keep the segment.
        if (value.isEmpty() || value.contains(QLatin1Char('/'))) {
            const QByteArray encoded = value.toUtf8().toBase64(QByteArray::Base64UrlEncoding);
            path += QStringLiteral("/%1@base64/").arg(QLatin1String(name)) +
                    (encoded.isEmpty() ? QStringLiteral("=") : QString::fromLatin1(encoded));
        } else {
            path += QStringLiteral("/%1/").arg(QLatin1String(name)) +
                    QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
    };
    label("instance", instance);
    label("profile", profile);
    QUrl url = base;
    url.setUserInfo(QString());
    // The path is already percent-encoded and must not be taken as decoded text, or the % of a %20
    // would become %25.
    url.setPath(path, QUrl::StrictMode);
    return url;
}

QNetworkRequest PushgatewayClient::Request(const QString& profile) const {
    QNetworkRequest request(GroupUrl(base_, instance_, profile));
    request.setTransferTimeout(kTransferTimeoutMs);
    if (!authorization_.isEmpty())
        request.setRawHeader("Authorization", authorization_);
    return request;
}

QNetworkReply* PushgatewayClient::Send(const QString& profile, const QByteArray& body) {
    QNetworkRequest request = Request(profile);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"));
    sent_ = true;
    return network_->put(request, body);
}

QString PushgatewayClient::Outcome(QNetworkReply* reply, const char* what) const {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString where = reply->url().toDisplayString(QUrl::RemoveUserInfo);
    if (reply->error() != QNetworkReply::NoError) {
        // An aborted reply is closed: reading it would only make Qt complain.
        const QByteArray said =
            reply->isOpen() ? reply->read(200).trimmed() : QByteArray();
        return QStringLiteral("%1 %2 failed: %3%4")
            .arg(QLatin1String(what), where, WithoutUserInfo(reply->errorString()),
                 said.isEmpty() ? QString()
                                : QStringLiteral(" (") + QString::fromUtf8(said) + ')');
    }
    // Redirects are not followed, so a 302 can arrive without a network error and is caught here;
    // so is a missing status, which reads as 0.
    if (status < 200 || status > 299)
        return QStringLiteral("%1 %2 failed: HTTP status %3")
            .arg(QLatin1String(what), where)
            .arg(status);
    return QString();
}

void PushgatewayClient::Push(const QString& profile, const QByteArray& body) {
    // This body is dropped, and finished() is not emitted for it.
    if (Busy())
        return;
    QNetworkReply* reply = Send(profile, body);
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        const QString error = Outcome(reply, "push to");
        // Deletion is deferred because this runs inside the reply's own signal. The reply already
        // counts as finished, so a slot of finished() can start the next push.
        reply->deleteLater();
        Q_EMIT finished(error);
    });
}

bool PushgatewayClient::Await(QNetworkReply* reply, const QDeadlineTimer& deadline) {
    // A reply that has finished does not signal again; waiting for it would last until the timer
    // fires.
    if (reply->isFinished())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The deadline is shared between waits: if the first takes 4000 ms of 10000, the next gets
    // 6000. A spent deadline still gives the loop 1 ms.
    timer.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    loop.exec();
    return reply->isFinished();
}

bool PushgatewayClient::PushAndWait(const QString& profile, const QByteArray& body, int timeoutMs,
                                    QString* error) {
    const QDeadlineTimer deadline(timeoutMs);
    const QString late = QStringLiteral("push to %1 failed: no answer within %2 ms")
                             .arg(GroupUrl(base_, instance_, profile).toDisplayString())
                             .arg(timeoutMs);
    QString outcome;
    // When the earlier push uses up the time, the new body is not sent at all and the caller gets
    // the late text.
    if (Busy() && !Await(reply_.data(), deadline)) {
        reply_->abort();  // reported by its own handler
        outcome = late;
    } else {
        QNetworkReply* reply = Send(profile, body);
        // Set before the wait, since Await lets other events run: a Push called from one of them
        // finds Busy() true and returns.
        reply_ = reply;
        if (Await(reply, deadline)) {
            outcome = Outcome(reply, "push to");
        } else {
            reply->abort();
            outcome = late;
        }
        // Push's handler is not connected to this reply, so finished() stays silent and the reply
        // has to be released here.
        reply->deleteLater();
    }
    if (error)
        *error = outcome;
    return outcome.isEmpty();
}

bool PushgatewayClient::DeleteAndWait(const QString& profile, int timeoutMs, QString* error) {
    const QDeadlineTimer deadline(timeoutMs);
    // This request does not go through Send, so the flag the destructor reads is set here.
    sent_ = true;
    QNetworkReply* reply = network_->deleteResource(Request(profile));
    QString outcome;
    if (Await(reply, deadline)) {
        outcome = Outcome(reply, "deleting");
    } else {
        reply->abort();
        outcome = QStringLiteral("deleting %1 failed: no answer within %2 ms")
                      .arg(GroupUrl(base_, instance_, profile).toDisplayString())
                      .arg(timeoutMs);
    }
    reply->deleteLater();
    if (error)
        *error = outcome;
    return outcome.isEmpty();
}
