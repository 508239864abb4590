#pragma once

#include <QJsonObject>

#include "metrics/PointEvents.h"

// One JSON object per event, as the JSON Lines file holds them. Every object
// has "event" (its kind), "time" (UTC with microseconds) and the probe's labels.
QJsonObject ToJson(const PointEvent& point);
QJsonObject ToJson(const FailureEvent& failure);
QJsonObject ToJson(const NotificationEvent& notification);
// "run_start" or "run_end".
QJsonObject ToJson(const RunEvent& run, bool start);

// "2026-12-22T06:04:46.123456Z"
QString UtcMicrosText(int64_t utcMicros);

// The object as one line of a JSON Lines file: compact, with its line end.
QByteArray JsonLineOf(const QJsonObject& object);
