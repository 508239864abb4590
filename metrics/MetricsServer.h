#pragma once

#include <memory>

#include <QString>
#include <QThread>

#include "metrics/ListenAddress.h"

class ProbeMetrics;
class QHttpServer;
class QTcpServer;

// Serves GET /metrics in the Prometheus text format from a thread of its own,
// so that a scrape is answered at once even while the measuring thread is
// busy with a point.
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
    QThread thread_;
    QObject* context_ = nullptr;  // lives in thread_
    // Made, used and destroyed in thread_.
    QHttpServer* http_ = nullptr;
    QTcpServer* tcp_ = nullptr;
    quint16 port_ = 0;
};
