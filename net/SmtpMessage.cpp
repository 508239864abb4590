#include "net/SmtpMessage.h"

#include <atomic>

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

namespace SmtpMessage {

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");
const QByteArray WordStart = QByteArrayLiteral("=?UTF-8?B?");
const QByteArray WordEnd = QByteArrayLiteral("?=");

// UTF-8 bytes whose Base64 fits `room` characters.
qsizetype BytesFor(qsizetype room) {
    return room / 4 * 3;
}

// Encoded words for `value`, the first on a line that already holds `used`
// characters, each later one on a line of its own after a blank.
QByteArray EncodedWords(const QString& value, qsizetype used) {
    const qsizetype overhead = WordStart.size() + WordEnd.size();
    QByteArray out;
    qsizetype lineUsed = used;
    qsizetype i = 0;
    bool first = true;
    while (i < value.size()) {
        if (!first) {
            out += CRLF + ' ';
            lineUsed = 1;
        }
        const qsizetype room = std::min(EncodedWordLength, MaxHeaderLine - lineUsed) - overhead;
        const qsizetype limit = BytesFor(room);
        QByteArray chunk;
        // Whole characters only (a surrogate pair is one character).
        while (i < value.size()) {
            const qsizetype len =
                value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
            const QByteArray bytes = value.mid(i, len).toUtf8();
            if (!chunk.isEmpty() && chunk.size() + bytes.size() > limit)
                break;
            chunk += bytes;
            i += len;
        }
        const QByteArray word = WordStart + chunk.toBase64() + WordEnd;
        out += word;
        lineUsed += word.size();
        first = false;
    }
    return out;
}

// ASCII folded at blanks; empty when some word cannot be made to fit.
QByteArray FoldedAscii(const QString& value, qsizetype used) {
    const QByteArray text = value.toLatin1();
    if (used + text.size() <= MaxHeaderLine)
        return text;
    QByteArray out;
    qsizetype lineUsed = used;
    qsizetype pos = 0;
    while (pos < text.size()) {
        // A fold goes before a blank, which starts the continuation line.
        qsizetype next = text.indexOf(' ', pos + 1);
        if (next < 0)
            next = text.size();
        const QByteArray piece = text.mid(pos, next - pos);
        if (lineUsed + piece.size() > MaxHeaderLine) {
            if (pos == 0 || piece.size() > MaxHeaderLine)
                return QByteArray();
            out += CRLF;
            lineUsed = 0;
        }
        out += piece;
        lineUsed += piece.size();
        pos = next;
    }
    return out;
}

}  // namespace

bool IsAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7e)
            return false;
    return true;
}

QByteArray Header(const QByteArray& name, const QString& value) {
    const QByteArray prefix = name + ": ";
    if (IsAscii(value)) {
        const QByteArray folded = FoldedAscii(value, prefix.size());
        if (!folded.isEmpty() || value.isEmpty())
            return prefix + folded;
    }
    return prefix + EncodedWords(value, prefix.size());
}

QByteArray MessageId(const QString& host) {
    static std::atomic<quint32> counter{0};
    QByteArray domain;
    for (const QChar c : host) {
        // The domain part is a dot-atom: anything else becomes a hyphen.
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
        domain += ok ? static_cast<char>(c.unicode()) : '-';
    }
    if (domain.isEmpty())
        domain = "localhost";
    return "<" + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz")).toLatin1() +
           "." + QByteArray::number(++counter) + "." +
           QByteArray::number(QRandomGenerator::global()->generate(), 16) + "@" + domain + ">";
}

QByteArray DotStuffed(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size() + in.size() / 64 + 8);
    bool lineStart = true;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r' || c == '\n') {
            // A lone CR or LF is a line end as well; on the wire every line end is CR LF.
            if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            out += CRLF;
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

QByteArray QuotedPrintable(const QByteArray& utf8) {
    static const char hex[] = "0123456789ABCDEF";
    constexpr qsizetype Width = 76;
    QByteArray out;
    out.reserve(utf8.size() * 3 / 2 + 16);
    qsizetype lineLength = 0;
    const auto put = [&](const QByteArray& token) {
        // A soft line break ("=" at the end) keeps every line within the width.
        if (lineLength + token.size() > Width - 1) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += token;
        lineLength += token.size();
    };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            out += CRLF;
            lineLength = 0;
            continue;
        }
        const bool atLineEnd = i + 1 >= utf8.size() || utf8[i + 1] == '\r' || utf8[i + 1] == '\n';
        const bool blank = c == ' ' || c == '\t';
        // A dot first on a line is encoded too, so no relay ever sees a lone "." line.
        const bool plain = (c >= 33 && c <= 126 && c != '=' && !(c == '.' && lineLength == 0)) ||
                           (blank && !atLineEnd);
        if (plain) {
            put(QByteArray(1, static_cast<char>(c)));
        } else {
            const char encoded[3] = {'=', hex[c >> 4], hex[c & 15]};
            put(QByteArray(encoded, 3));
        }
    }
    return out;
}

bool NeedsQuotedPrintable(const QString& body) {
    if (!IsAscii(body))
        return true;
    qsizetype lineLength = 0;
    for (const QChar c : body) {
        if (c == u'\r' || c == u'\n') {
            lineLength = 0;
        } else if (++lineLength > MaxBodyLine) {
            return true;
        }
    }
    return false;
}

}  // namespace SmtpMessage
