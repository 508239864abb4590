#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

#include "metrics/PointEvents.h"

// What the command line sets for the run it precedes, in place of the
// application settings.
struct TelemetryOverrides {
    std::optional<QString> jsonLinesFile;   // --jsonl FILE
    std::optional<QString> metricsAddress;  // --metrics ADDRESS:PORT
    std::optional<QString> pushgatewayUrl;  // --pushgateway URL
    std::optional<QString> pushInstance;    // --push-instance NAME
};

struct TelemetryConfig {
    // A file that every run appends to; when empty, each new run gets a file
    // of its own in jsonLinesFolder (none when that is empty too).
    QString jsonLinesFile;
    QString jsonLinesFolder;
    // The name of a run's file inside the folder.
    std::function<QString(const ProbeLabels& probe)> jsonLinesName;
    QString metricsAddress;  // empty: no /metrics
    QString pushgatewayUrl;  // empty: no push
    QString pushInstance;    // the instance of the pushed group
    int pushIntervalSeconds = 15;
    bool pushDeleteAtEnd = false;
    int64_t quantileWindowSeconds = 600;
    QString version;

    bool Enabled() const {
        return !jsonLinesFile.isEmpty() || !jsonLinesFolder.isEmpty() ||
               !metricsAddress.isEmpty() || !pushgatewayUrl.isEmpty();
    }
};
