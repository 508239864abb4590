/*
 * Starts programs as child processes, waits until they answer over HTTP and turns what they expose
 * or write into values a test can compare. HttpGet carries both the readiness polling of Server
 * and the call in Query; it blocks its caller by running a local event loop, so a Qt application
 * object must exist. SampleValue and JsonLines work on text and files already obtained and need no
 * running server. Only Server keeps state between calls: its process and whether it became ready.
 */
#pragma once

// Real servers for the tests of the figures: free loopback ports, blocking
// HTTP with Qt, server programs started and stopped by the test, and the
// values of an exposition or of a Prometheus query.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QUrlQuery>

// Port 0 lets the system pick an unused port. The listener closes when probe goes out of scope, so
// the number can be bound by the server under test, but nothing reserves it until then.
inline quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct HttpReply {
    int status = 0;
    QByteArray body;
};

// Without an HTTP answer (refused, timed out) the status attribute is unset and reads as 0; an
// error status such as 404 comes back with its body.
inline HttpReply HttpGet(const QString& url, int timeoutMs = 5000,
                         const QByteArray& authorization = {}) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A quit() sent before exec() would be lost and the loop would never end, hence the check.
    if (!reply->isFinished())
        loop.exec();
    HttpReply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll()};
    delete reply;
    return r;
}

// A server program that the test starts and stops by its process.
class Server {
  public:
    Server(const QString& program, const QStringList& args, const QString& readyUrl,
           const QByteArray& authorization = {}) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, args);
        if (!process_.waitForStarted(10000))
            return;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            // Running HttpGet's event loop also lets QProcess notice that the program has exited,
            // which ends the polling early.
            if (HttpGet(readyUrl, 1000, authorization).status == 200) {
                ready_ = true;
                return;
            }
            QThread::msleep(100);
        }
    }
    ~Server() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool Ready() const { return ready_; }
    // Reading consumes the buffer: a second call returns only what arrived since the first.
    QString Output() { return QString::fromUtf8(process_.readAll()); }

  private:
    QProcess process_;
    bool ready_ = false;
};

inline std::vector<QJsonObject> JsonLines(const QString& file) {
    std::vector<QJsonObject> objects;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return objects;
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "the file ends with a whole line";
    // The piece after the final newline is skipped: "a\nb\n" splits into three, of which two are
    // parsed. An invalid line fails the test but still adds an empty object, keeping indexes in
    // step with lines.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QJsonParseError error;
        const QJsonDocument d = QJsonDocument::fromJson(lines[i], &error);
        EXPECT_TRUE(d.isObject()) << "line " << i + 1 << ": " << error.errorString().toStdString();
        objects.push_back(d.object());
    }
    return objects;
}

inline int CountEvents(const std::vector<QJsonObject>& events, const QString& kind) {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const QJsonObject& o) {
        return o["event"].toString() == kind;
    }));
}

// The value of a sample line with this name and these labels (any order).
inline std::optional<double> SampleValue(const QByteArray& exposition, const QString& name,
                                         const QStringList& labels) {
    for (const QString& line : QString::fromUtf8(exposition).split('\n')) {
        if (labels.isEmpty() && line.startsWith(name + ' '))
            return line.mid(name.size() + 1).toDouble();
        if (!line.startsWith(name + '{'))
            continue;
        // The braces with the labels: for up{job="a"} 1 the name has 2 characters and the last
        // brace is at 10, so 9 characters are taken.
        const QString set = line.mid(name.size(), line.lastIndexOf('}') - name.size() + 1);
        if (std::all_of(labels.begin(), labels.end(),
                        [&](const QString& l) { return set.contains(l); }))
            return line.mid(line.lastIndexOf(' ') + 1).toDouble();
    }
    return std::nullopt;
}

// One value of an instant query (at evaluation time `at` when given); NaN
// when there is none. *timestamp receives the evaluation time.
inline double Query(quint16 prometheus, const QString& expr, double* timestamp = nullptr, double at = 0) {
    QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(prometheus));
    QUrlQuery q;
    q.addQueryItem("query", expr);
    if (at > 0)
        q.addQueryItem("time", QString::number(at, 'f', 3));
    url.setQuery(q);
    const HttpReply r = HttpGet(url.toString());
    const QJsonArray result =
        QJsonDocument::fromJson(r.body).object()["data"].toObject()["result"].toArray();
    // No series, several series and a failed request all end here, leaving *timestamp untouched.
    if (result.size() != 1)
        return std::nan("");
    const QJsonArray value = result[0].toObject()["value"].toArray();
    if (timestamp)
        *timestamp = value[0].toDouble();
    // Prometheus sends the pair as [time, "value"], the time a number and the value a string.
    return value[1].toString().toDouble();
}

