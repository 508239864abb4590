/*
 * Runs an HTTP server on an event loop in a thread of its own and passes work to that thread by
 * blocking calls. The constructor returns once the loop and the context object exist; Listen and
 * the destructor then run their lambdas there and wait for them to end. Both must be called from
 * another thread, or they would wait for themselves.
 */
#include "metrics/MetricsServer.h"

#include <future>
#include <pthread.h>

#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>

#include "metrics/ProbeMetrics.h"

MetricsServer::MetricsServer(const ProbeMetrics& metrics) : metrics_(metrics) {
    std::promise<void> started;
    std::future<void> running = started.get_future();
    thread_ = std::thread([this, &started] {
        pthread_setname_np(pthread_self(), "metrics");
        QEventLoop loop;
        QObject context;
        loop_ = &loop;
        context_ = &context;
        started.set_value();
        loop.exec();
    });
    // loop_ and context_ are set before the promise is fulfilled, so Listen and the destructor do
    // not find them null.
    running.wait();
}

MetricsServer::~MetricsServer() {
    // The thread's last task: the server goes, then its loop ends.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            delete http_;  // the server owns the TCP server it was bound to
            http_ = nullptr;
            tcp_ = nullptr;
            loop_->quit();
        },
        Qt::BlockingQueuedConnection);
    thread_.join();
}

bool MetricsServer::Listen(const ListenAddress& where, QString* error) {
    bool ok = false;
    QMetaObject::invokeMethod(
        context_,
        [&] {
            // A QObject belongs to the thread that makes it, so both servers are built here and
            // not in the caller. An early return frees the TCP server and leaves the members
            // untouched.
            auto tcp = std::make_unique<QTcpServer>();
            if (!tcp->listen(where.address, where.port)) {
                if (error)
                    *error = QStringLiteral("cannot serve /metrics on %1: %2")
                                 .arg(where.ToString(), tcp->errorString());
                return;
            }
            auto http = std::make_unique<QHttpServer>();
            http->route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get,
                        [this](const QHttpServerRequest&) {
                            return QHttpServerResponse(
                                QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"),
                                metrics_.Exposition());
                        });
            // Read back from the socket, because a where.port of 0 lets the system choose.
            port_ = tcp->serverPort();
            tcp_ = tcp.release();
            http->bind(tcp_);
            tcp_->setParent(http.get());
            http_ = http.release();
            ok = true;
        },
        Qt::BlockingQueuedConnection);
    return ok;
}
