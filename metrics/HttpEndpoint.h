#pragma once

#include <functional>
#include <memory>
#include <thread>

#include <QByteArray>
#include <QString>

#include "metrics/ListenAddress.h"

class QEventLoop;
class QObject;
class BoundedTcpServer;

struct HttpRequest {
    QByteArray method;  // "GET" or "HEAD": others are answered before a handler sees them
    QByteArray path;    // percent-encoded, as sent
    QByteArray query;   // after the "?", percent-encoded
    QByteArray scrapeTimeout;  // X-Prometheus-Scrape-Timeout-Seconds, as sent
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
};

// A small HTTP/1.x server for GET and HEAD on a thread of its own, built for
// a port anyone on the network may reach: it never reads a request body
// (413), caps the request head, the number of connections and their idle
// time, refuses HTTP versions other than 1.0 and 1.1 (505), and writes
// nothing to the log whatever a peer sends. The connection cap also leaves
// the rest of the process its file descriptors: a peer that opens
// connections by the thousand gets them closed, not the measurement starved.
//
// A handler runs on the server's thread and answers through `reply`, at once
// or later from any thread, exactly once; a peer gone meanwhile is skipped.
// A connection waits for the answer before its next request is read.
class HttpEndpoint {
  public:
    using Reply = std::function<void(HttpResponse)>;
    using Handler = std::function<void(const HttpRequest& request, Reply reply)>;

    struct Limits {
        int maxConnections = 64;  // lowered to a sixteenth of RLIMIT_NOFILE
        int idleMs = 5000;        // from connect or last answer to a whole request head
        int maxHeadBytes = 8192;
    };

    explicit HttpEndpoint(Handler handler);
    HttpEndpoint(Handler handler, Limits limits);
    ~HttpEndpoint();
    HttpEndpoint(const HttpEndpoint&) = delete;
    HttpEndpoint& operator=(const HttpEndpoint&) = delete;

    // Binds and listens; false with the address and the reason in *error
    // (`what` names the endpoint there, e.g. "/metrics").
    bool Listen(const ListenAddress& where, const QString& what, QString* error);
    quint16 Port() const { return port_; }
    int MaxConnections() const;

    // Connections open now (for tests and figures).
    int OpenConnections() const;

    // What the server's thread, its connections and late replies share.
    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    QEventLoop* loop_ = nullptr;
    QObject* context_ = nullptr;
    BoundedTcpServer* tcp_ = nullptr;  // made, used and destroyed in thread_
    quint16 port_ = 0;
};
