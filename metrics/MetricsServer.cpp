/*
 * Answers a request for /metrics with an exposition rendered afresh for it and other paths with a
 * 404; the handler keeps a reference to the metrics, which must outlive the server.
 */
#include "metrics/MetricsServer.h"

#include "metrics/ProbeMetrics.h"

MetricsServer::MetricsServer(const ProbeMetrics& metrics)
    : http_([&metrics](const HttpRequest& request, const HttpEndpoint::Reply& reply) {
          if (request.path != "/metrics") {
              reply({404, "text/plain; charset=utf-8", "Only /metrics is served here.\n"});
              return;
          }
          reply({200, kContentType, metrics.Exposition()});
      }) {}

MetricsServer::~MetricsServer() = default;

bool MetricsServer::Listen(const ListenAddress& where, QString* error) {
    return http_.Listen(where, QStringLiteral("/metrics"), error);
}
