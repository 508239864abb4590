#pragma once

#include <optional>

#include <QByteArray>

#include "net/SmtpReply.h"

// Collects the bytes as they arrive into lines and the lines into replies, so a
// reply split over several reads, or one of several "250-" lines, counts once.
class SmtpReplyReader {
  public:
    // A line is cut after this many bytes; the rest of it, up to its line end, is
    // skipped, so an over-long line still counts as one line.
    static constexpr qsizetype MaxLineLength = 64 * 1024;
    // A reply of continuation lines that grows this long is taken as broken.
    static constexpr qsizetype MaxReplyLength = 64 * 1024;

    void Append(const QByteArray& bytes);
    // The next complete reply, if one has arrived.
    std::optional<SmtpReply> Next();
    // Bytes of a reply that has begun but not ended are held.
    bool HasPartial() const;
    void Clear();

  private:
    std::optional<SmtpReply> takeLine(QByteArray line);
    SmtpReply takePartial(int code);

    QByteArray m_buffer;
    SmtpReply m_partial;
    qsizetype m_partialBytes = 0;
    bool m_skipping = false;  // inside the rest of a line that was cut
};
