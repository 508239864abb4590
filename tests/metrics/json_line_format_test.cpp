// The JSON Lines writer of points and failures against Qt's own writer of the
// same events: byte for byte, over the shapes each event takes and the texts
// and numbers that need care.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "metrics/JsonEvents.h"
#include "metrics/JsonLineFormat.h"

namespace {

std::string QtLine(const QJsonObject& object) {
    return JsonLineOf(object).toStdString();
}

// Texts a label, a host, an error or a queue may hold.
const QString kTexts[] = {
    "",
    "Nightly",
    "SYSTEM.DEFAULT.LOCAL.QUEUE",
    "with \"quotes\" and \\ backslash",
    "line\nbreak\r\ttab\b\f",
    QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f) + "/slash",
    QString::fromUtf8("Gr\u00f6\u00dfe \u20ac \U0001F600"),
    QString(QChar(0xd800)) + "lone surrogate",
    "  padded  ",
};

// Wall-clock instants around the epoch, midnight and the end of a second.
const int64_t kTimes[] = {0,  1,      999999,           1000000,          -1,
                          -999999, -1000001, 1797926841055738, 1798070399999999, 1798070400000000,
                          253402300799999999};

}  // namespace

TEST(JsonLineFormat, PointLinesAreQtsLines) {
    JsonLineFormat format;
    const int64_t numbers[] = {0, 1, -1, 412, 2147483647, -2147483648LL, 9007199254740993LL,
                               INT64_MAX};
    int checked = 0;
    for (const QString& label : kTexts) {
        for (int shape = 0; shape < 3; ++shape) {  // no ping, a reply, no reply
            for (const int64_t t : kTimes) {
                PointEvent p;
                p.probe = {label, "QM1", label + "OUT", "BACK"};
                if (checked % 2)
                    p.probe = {"P", label, "S", label};
                p.utcMicros = t;
                p.responseMs = static_cast<uint32_t>(checked * 7919);
                p.responseUs = numbers[checked % 8];
                p.bytes = numbers[(checked + 3) % 8];
                p.persistent = checked % 3 == 0;
                p.pinged = shape != 0;
                p.ping.host = kTexts[(checked + 1) % 9];
                p.ping.replied = shape == 1;
                p.ping.bytes = static_cast<int32_t>(numbers[(checked + 5) % 8]);
                p.ping.rttUs = numbers[(checked + 6) % 8];
                p.ping.ttl = checked % 256;
                p.ping.failure = kTexts[(checked + 2) % 9];
                ASSERT_EQ(format.Point(p), QtLine(ToJson(p)))
                    << "label " << label.toStdString() << ", shape " << shape << ", time " << t;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 9 * 3 * 11);
}

TEST(JsonLineFormat, FailureLinesAreQtsLines) {
    JsonLineFormat format;
    int checked = 0;
    for (const char* stage : {"check", "put", "get", "data"}) {
        for (const QString& text : kTexts) {
            for (int optional = 0; optional < 8; ++optional) {  // error, queue, reason name
                FailureEvent f;
                f.probe = {text, "QM1", "OUT", text};
                f.utcMicros = kTimes[checked % 11];
                f.stage = QString::fromLatin1(stage);
                f.reason = checked % 2 ? 2085 : -7;
                if (optional & 1)
                    f.error = text.isEmpty() ? "library missing" : text;
                if (optional & 2)
                    f.queue = text.isEmpty() ? "Q" : text;
                if (optional & 4)
                    f.reasonName = "MQRC_UNKNOWN_OBJECT_NAME";
                ASSERT_EQ(format.Failure(f), QtLine(ToJson(f)))
                    << stage << ", text " << text.toStdString() << ", optional " << optional;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 4 * 9 * 8);
}
