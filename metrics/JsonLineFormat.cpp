/*
 * Builds the lines for points and failures by appending to one string member, without a
 * QJsonObject in between. The keys stand in sorted order, as QJsonObject would put them, so a new
 * key must go in at its sorted place and into ToJson as well. Labels, ping host and the text of
 * the current second are cached between calls. Point and Failure return a reference to the shared
 * line, which the next call of either overwrites, so an object serves one thread at a time.
 */
#include "metrics/JsonLineFormat.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "metrics/DecimalText.h"
#include "metrics/JsonEvents.h"

namespace {

// A JSON string with its quotes. Printable ASCII but for the quote and the
// backslash stands for itself; anything else goes through Qt's writer.
void AppendString(const QString& text, std::string& out) {
    bool plain = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // 0x7f is left to Qt too, so that this test need not know how Qt writes it.
        if (u < 0x20 || u > 0x7e || u == '"' || u == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += '"';
        for (const QChar c : text)
            out += static_cast<char>(c.unicode());
        out += '"';
        return;
    }
    // The text is wrapped in an array to make a document: ["a"] loses its first and last byte and
    // leaves "a" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out.append(array.constData() + 1, static_cast<size_t>(array.size() - 2));  // without [ ]
}

std::string StringJson(const QString& text) {
    std::string s;
    AppendString(text, s);
    return s;
}

// The key is written unescaped, so it must hold no quote, backslash or control character.
void AppendKey(const char* key, std::string& out) {
    out += '"';
    out += key;
    out += "\":";
}

}  // namespace

const JsonLineFormat::Labels& JsonLineFormat::LabelsOf(const ProbeLabels& probe) {
    // The flag forces the first fill, as a default labels_.probe may equal the first probe while
    // the JSON strings are still empty.
    if (!haveLabels_ || !(labels_.probe == probe)) {
        labels_.probe = probe;
        labels_.profile = StringJson(probe.profile);
        labels_.qmgr = StringJson(probe.qmgr);
        labels_.receiverQueue = StringJson(probe.receiverQueue);
        labels_.senderQueue = StringJson(probe.senderQueue);
        haveLabels_ = true;
    }
    return labels_;
}

void JsonLineFormat::AppendTime(int64_t utcMicros) {
    const int64_t second = utcMicros >= 0 ? utcMicros / 1000000 : (utcMicros - 999999) / 1000000;
    // second_ starts at INT64_MIN, which no time divided by 1000000 can reach, so the first call
    // always builds the text.
    if (second != second_) {
        second_ = second;
        // The text of the second's first microsecond, as the events' own
        // time text makes it, without its microseconds and the Z.
        const QString text = UtcMicrosText(second * 1000000);
        // Cuts the six digits and the Z: "2026-12-22T06:04:46.000000Z" becomes
        // "2026-12-22T06:04:46.", with the point kept.
        secondText_ = text.left(text.size() - 7).toStdString();
    }
    line_ += '"';
    line_ += secondText_;
    const int micros = static_cast<int>(utcMicros - second * 1000000);
    // Filled from the last digit back, which gives the leading zeros: 123 becomes "000123".
    // Rounding the second down keeps micros within 0 to 999999 before 1970 too.
    char digits[7];
    for (int i = 5, m = micros; i >= 0; --i, m /= 10)
        digits[i] = static_cast<char>('0' + m % 10);
    digits[6] = 'Z';
    line_.append(digits, 7);
    line_ += '"';
}

const std::string& JsonLineFormat::Point(const PointEvent& p) {
    const Labels& l = LabelsOf(p.probe);
    line_.clear();
    line_ += '{';
    AppendKey("bytes", line_);
    AppendDecimal(p.bytes, line_);
    line_ += ",\"event\":\"point\",";
    AppendKey("persistent", line_);
    line_ += p.persistent ? "true" : "false";
    if (p.pinged) {
        // Even an empty host gives two quotes, so an empty hostJson_ means only that no host was
        // escaped yet.
        if (hostJson_.empty() || host_ != p.ping.host) {
            host_ = p.ping.host;
            hostJson_ = StringJson(host_);
        }
        line_ += ",\"ping\":{";
        if (p.ping.replied) {
            AppendKey("bytes", line_);
            AppendDecimal(p.ping.bytes, line_);
            line_ += ",\"host\":";
            line_ += hostJson_;
            line_ += ",\"rtt_us\":";
            AppendDecimal(p.ping.rttUs, line_);
            line_ += ",\"ttl\":";
            AppendDecimal(p.ping.ttl, line_);
        } else {
            AppendKey("error", line_);
            AppendString(p.ping.failure.trimmed(), line_);
            line_ += ",\"host\":";
            line_ += hostJson_;
        }
        line_ += '}';
    }
    line_ += ",\"profile\":";
    line_ += l.profile;
    line_ += ",\"qmgr\":";
    line_ += l.qmgr;
    line_ += ",\"receiver_queue\":";
    line_ += l.receiverQueue;
    line_ += ",\"response_ms\":";
    AppendDecimal(p.responseMs, line_);
    line_ += ",\"response_us\":";
    AppendDecimal(p.responseUs, line_);
    line_ += ",\"sender_queue\":";
    line_ += l.senderQueue;
    line_ += ",\"time\":";
    AppendTime(p.utcMicros);
    line_ += "}\n";
    return line_;
}

const std::string& JsonLineFormat::Failure(const FailureEvent& f) {
    const Labels& l = LabelsOf(f.probe);
    line_.clear();
    line_ += '{';
    // "error" sorts before "event", so this optional field comes first and brings its own trailing
    // comma; the later optional ones bring a leading one.
    if (!f.error.isEmpty()) {
        AppendKey("error", line_);
        AppendString(f.error, line_);
        line_ += ',';
    }
    line_ += "\"event\":\"failure\",\"profile\":";
    line_ += l.profile;
    line_ += ",\"qmgr\":";
    line_ += l.qmgr;
    if (!f.queue.isEmpty()) {
        line_ += ",\"queue\":";
        AppendString(f.queue, line_);
    }
    line_ += ",\"reason\":";
    AppendDecimal(f.reason, line_);
    if (!f.reasonName.isEmpty()) {
        line_ += ",\"reason_name\":";
        AppendString(f.reasonName, line_);
    }
    line_ += ",\"receiver_queue\":";
    line_ += l.receiverQueue;
    line_ += ",\"sender_queue\":";
    line_ += l.senderQueue;
    line_ += ",\"stage\":";
    AppendString(f.stage, line_);
    line_ += ",\"time\":";
    AppendTime(f.utcMicros);
    line_ += "}\n";
    return line_;
}
