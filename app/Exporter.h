#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "metrics/HttpEndpoint.h"

class ProfileProber;

// kavelin --exporter ADDRESS:PORT: measures nothing by itself; each
// GET /probe?profile=NAME[&points=N] runs N points (1 to 100, default 1)
// with that profile and answers probe_success, probe_duration_seconds and
// the kavelin_ figures of that probe. GET /metrics gives the exporter's own
// figures. Runs until SIGTERM, SIGINT or SIGHUP.
class Exporter {
  public:
    explicit Exporter(QString version);
    ~Exporter();

    // What GET /probe and GET /metrics answer; runs on the server's thread.
    void Handle(const HttpRequest& request, HttpEndpoint::Reply reply);

    static constexpr int kMaxPoints = 100;
    static constexpr int kMaxProfiles = 32;
    // Without X-Prometheus-Scrape-Timeout-Seconds, as Prometheus' default.
    static constexpr double kDefaultTimeoutSeconds = 10;
    // Left of the scrape's time-out for the answer to travel.
    static constexpr double kTimeoutOffsetSeconds = 0.5;

  private:
    void Probe(const HttpRequest& request, HttpEndpoint::Reply reply);
    void Refuse(const HttpEndpoint::Reply& reply, int status, const char* reason,
                const QString& text);
    QByteArray OwnFigures();

    QString version_;
    std::mutex mutex_;
    std::map<QString, std::unique_ptr<ProfileProber>> probers_;  // by case-folded name
    std::map<std::pair<QString, bool>, uint64_t> probes_;  // profile, success
    std::map<QString, uint64_t> refused_;                  // reason
};

// The --exporter option: `args` is the whole command line after the program.
int RunExporterOption(const QStringList& args, FILE* err);
