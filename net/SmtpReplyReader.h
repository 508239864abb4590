#pragma once

#include <optional>

#include <QByteArray>

#include "net/SmtpReply.h"

// Collects the bytes as they arrive into lines and the lines into replies, so a
// reply split over several reads, or one of several "250-" lines, counts once.
class SmtpReplyReader {
  public:
    // A line this long without a line end is taken as a broken reply.
    static constexpr qsizetype MaxLineLength = 64 * 1024;
    // A reply of continuation lines that grows this long is taken as broken as well.
    static constexpr qsizetype MaxReplyLength = 64 * 1024;

    void Append(const QByteArray& bytes);
    // The next complete reply, if one has arrived.
    std::optional<SmtpReply> Next();
    void Clear();

  private:
    SmtpReply takePartial(int code);

    QByteArray m_buffer;
    SmtpReply m_partial;
    qsizetype m_partialBytes = 0;
};
