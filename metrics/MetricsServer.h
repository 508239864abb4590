#pragma once

#include <memory>

#include <QString>

#include "metrics/HttpEndpoint.h"
#include "metrics/ListenAddress.h"

class ProbeMetrics;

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
    quint16 Port() const { return http_.Port(); }
    const HttpEndpoint& Endpoint() const { return http_; }

    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

  private:
    HttpEndpoint http_;
};
