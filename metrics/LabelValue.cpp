/*
 * Escapes byte by byte after the UTF-8 conversion, which is sound because multi-byte sequences
 * hold no ASCII bytes.
 */
#include "metrics/LabelValue.h"

QByteArray PrometheusLabelValue(const QString& value) {
    QByteArray out;
    for (const char c : value.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}
