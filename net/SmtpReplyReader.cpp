#include "net/SmtpReplyReader.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void SmtpReplyReader::Append(const QByteArray& bytes) {
    m_buffer.append(bytes);
}

void SmtpReplyReader::Clear() {
    m_buffer.clear();
    m_partial = SmtpReply();
    m_partialBytes = 0;
}

std::optional<SmtpReply> SmtpReplyReader::Next() {
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        QByteArray line;
        if (end < 0) {
            if (m_buffer.size() < MaxLineLength)
                return std::nullopt;
            // Never wait forever for a line end that does not come.
            line = m_buffer;
            m_buffer.clear();
        } else {
            line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
        }
        if (line.endsWith('\r'))
            line.chop(1);

        const bool coded = line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) &&
                           isDigit(line[2]) &&
                           (line.size() == 3 || line[3] == ' ' || line[3] == '-');
        if (!coded) {
            // Not a reply line: report it as it is; the caller treats it as a refusal.
            m_partial.lines.append(QString::fromUtf8(line));
            return takePartial(0);
        }
        m_partial.lines.append(QString::fromUtf8(line.mid(4)));
        m_partialBytes += line.size();
        if (line.size() > 3 && line[3] == '-') {
            // A server that never sends the last line must not fill the memory.
            if (m_partialBytes >= MaxReplyLength)
                return takePartial(0);
            continue;  // more lines of this reply follow
        }
        return takePartial(line.left(3).toInt());
    }
}

SmtpReply SmtpReplyReader::takePartial(int code) {
    SmtpReply reply = std::move(m_partial);
    reply.code = code;
    m_partial = SmtpReply();
    m_partialBytes = 0;
    return reply;
}
