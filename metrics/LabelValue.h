#pragma once

#include <QByteArray>
#include <QString>

// A Prometheus label value in the text format: UTF-8 with backslash, double
// quote and line feed escaped.
QByteArray PrometheusLabelValue(const QString& value);
