#pragma once

#include <cstdint>
#include <string>

#include <QString>

#include "metrics/PointEvents.h"

// The JSON Lines text of the events that come by the million, points and
// failures, written straight for their fixed shape: byte for byte what
// QJsonDocument makes of ToJson(event) in its compact form, with the line
// end. The probe's labels are escaped once for as long as they stay the
// same, and the date and time of the second once a second. A text with
// anything beyond printable ASCII is escaped by Qt's own writer.
class JsonLineFormat {
  public:
    const std::string& Point(const PointEvent& point);
    const std::string& Failure(const FailureEvent& failure);

  private:
    struct Labels {
        ProbeLabels probe;
        std::string profile, qmgr, receiverQueue, senderQueue;  // as JSON strings
    };
    const Labels& LabelsOf(const ProbeLabels& probe);
    void AppendTime(int64_t utcMicros);

    std::string line_;
    Labels labels_;
    bool haveLabels_ = false;
    QString host_;
    std::string hostJson_;
    int64_t second_ = INT64_MIN;
    std::string secondText_;  // "YYYY-MM-DDThh:mm:ss."
};
