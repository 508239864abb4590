#pragma once

#include <thread>

#include <QString>

#include "metrics/ListenAddress.h"

class ProbeMetrics;
class QEventLoop;
class QHttpServer;
class QTcpServer;

// Serves GET /metrics in the Prometheus text format from a thread of its own,
// so that a scrape is answered at once even while the measuring thread is
// busy with a point. The thread is joined, not only finished, before the
// server is gone: its thread-local teardown (OpenSSL's, which Qt's HTTP
// server loads) must not overlap the program's exit.
class MetricsServer {
  public:
    explicit MetricsServer(const ProbeMetrics& metrics);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Binds and listens; false with the address and the reason in *error.
    bool Listen(const ListenAddress& where, QString* error);
    quint16 Port() const { return port_; }

  private:
    const ProbeMetrics& metrics_;
    std::thread thread_;
    // Both live on thread_'s stack for as long as its event loop runs.
    QEventLoop* loop_ = nullptr;
    QObject* context_ = nullptr;
    // Made, used and destroyed in thread_.
    QHttpServer* http_ = nullptr;
    QTcpServer* tcp_ = nullptr;
    quint16 port_ = 0;
};
