#include "engine/MessageData.h"

#include <chrono>
#include <cmath>
#include <new>
#include <random>

#include <QFile>

#include "fileio/CheckedRead.h"
#include "settings/ProfileSettings.h"

namespace {

// Seeded once from the clock; every build draws its character anew, so two
// builds within the same clock tick still differ.
std::mt19937_64& Generator() {
    thread_local std::mt19937_64 generator(static_cast<uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return generator;
}

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

int MessageDataCharCode(double r) {
    return static_cast<int>(std::floor(r * 95 + 33));
}

std::string JoinDataFields(const std::string& content) {
    std::string out;
    size_t i = 0;
    const size_t n = content.size();
    // A UTF-8 byte-order mark is not part of the text.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        i = 3;
    while (i < n) {
        while (i < n && content[i] == ' ')
            ++i;
        if (i < n && content[i] == '"') {
            const size_t close = content.find('"', i + 1);
            const size_t end = close == std::string::npos ? n : close;
            out.append(content, i + 1, end - i - 1);
            i = end == n ? n : end + 1;
            // Whatever follows the closing quote up to the separator is not
            // part of the field.
            while (i < n && content[i] != ',' && !IsLineEnd(content[i]))
                ++i;
        } else {
            const size_t start = i;
            while (i < n && content[i] != ',' && !IsLineEnd(content[i]))
                ++i;
            out.append(content, start, i - start);
        }
        if (i < n)
            ++i;  // the separator itself
    }
    return out;
}

MessageDataResult BuildMessageData(const ProfileSettings& profile, std::string& MessageData) {
    MessageDataResult result;
    if (profile.MessageDataSize > 0) {
        if (profile.MessageDataSize > kMaxMessageDataBytes) {
            MessageData.clear();
            result.ok = false;
            result.error = QStringLiteral("%1 bytes of message data are more than the largest "
                                          "MQ message (%2 bytes)")
                               .arg(profile.MessageDataSize)
                               .arg(kMaxMessageDataBytes);
            return result;
        }
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        double r = uniform(Generator());
        if (r >= 1.0)
            r = std::nextafter(1.0, 0.0);  // some libraries can return the bound
        try {
            MessageData.assign(static_cast<size_t>(profile.MessageDataSize),
                               static_cast<char>(MessageDataCharCode(r)));
        } catch (const std::bad_alloc&) {
            MessageData.clear();
            result.ok = false;
            result.error = QStringLiteral("Message data of %1 bytes cannot be allocated")
                               .arg(profile.MessageDataSize);
        }
        result.length = static_cast<int32_t>(MessageData.size());
        return result;
    }

    MessageData.clear();
    const QString fileName = profile.MessageDataFile.trimmed();
    const auto fail = [&](const QString& reason) {
        result.ok = false;
        result.error = (fileName.isEmpty() ? QStringLiteral("(no data file)") : fileName) +
                       QStringLiteral(": ") + reason;
        result.length = static_cast<int32_t>(MessageData.size());
        return result;
    };
    if (fileName.isEmpty())
        return fail(QStringLiteral("no file name given"));
    const QString tooLarge =
        QStringLiteral("holds more than the largest MQ message (%1 bytes)").arg(kMaxMessageDataBytes);

    // The checked reader refuses a FIFO (opening one would wait for a writer
    // for good) and a device (which can give data without end).
    CheckedRead in;
    std::string content;
    if (!in.Open(QFile::encodeName(fileName).toStdString(), kMaxMessageDataBytes) ||
        !in.ReadAll(&content)) {
        if (in.GetFault() == CheckedRead::Fault::TooLarge)
            return fail(tooLarge);
        return fail(QFile::decodeName(QByteArray::fromStdString(in.Reason())));
    }
    try {
        MessageData = JoinDataFields(content);
    } catch (const std::bad_alloc&) {
        MessageData.clear();
        return fail(QStringLiteral("not enough memory for its data"));
    }
    result.length = static_cast<int32_t>(MessageData.size());
    return result;
}
