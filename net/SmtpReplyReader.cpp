#include "net/SmtpReplyReader.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void SmtpReplyReader::Append(const QByteArray& bytes) {
    if (!m_skipping) {
        m_buffer.append(bytes);
        return;
    }
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        return;  // still inside the cut line
    m_skipping = false;
    m_buffer.append(bytes.mid(end + 1));
}

void SmtpReplyReader::Clear() {
    m_buffer.clear();
    m_partial = SmtpReply();
    m_partialBytes = 0;
    m_skipping = false;
}

bool SmtpReplyReader::HasPartial() const {
    return !m_buffer.isEmpty() || m_skipping || !m_partial.lines.isEmpty();
}

std::optional<SmtpReply> SmtpReplyReader::Next() {
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        QByteArray line;
        if (end >= 0 && end <= MaxLineLength) {
            line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
        } else if (end > MaxLineLength || m_buffer.size() >= MaxLineLength) {
            // Never hold more of a line than this: the line is cut here, and what
            // follows of it is skipped up to its end.
            line = m_buffer.left(MaxLineLength);
            if (end >= 0) {
                m_buffer.remove(0, end + 1);
            } else {
                m_buffer.clear();
                m_skipping = true;
            }
        } else {
            return std::nullopt;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        if (auto reply = takeLine(std::move(line)))
            return reply;
    }
}

std::optional<SmtpReply> SmtpReplyReader::takeLine(QByteArray line) {
    const bool coded = line.size() >= 3 && isDigit(line[0]) && isDigit(line[1]) &&
                       isDigit(line[2]) && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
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
        return std::nullopt;  // more lines of this reply follow
    }
    return takePartial(line.left(3).toInt());
}

SmtpReply SmtpReplyReader::takePartial(int code) {
    SmtpReply reply = std::move(m_partial);
    reply.code = code;
    m_partial = SmtpReply();
    m_partialBytes = 0;
    return reply;
}
