#pragma once

#include <QByteArray>
#include <QString>

// The header and body forms of a notification mail. The client speaks HELO, so
// everything on the wire is 7-bit: text outside ASCII travels as RFC 2047 encoded
// words (headers) or quoted-printable (body).
namespace SmtpMessage {

// No header line grows beyond this; no encoded word beyond EncodedWordLength.
inline constexpr qsizetype MaxHeaderLine = 78;
inline constexpr qsizetype EncodedWordLength = 75;
// Body lines longer than this are not allowed by SMTP (998 plus CR LF).
inline constexpr qsizetype MaxBodyLine = 998;

bool IsAscii(const QString& text);

// "Name: value" with CR LF after every line but the last. ASCII is folded at
// blanks; text outside ASCII, or ASCII that cannot be folded to fit, becomes
// encoded words, each holding whole characters.
QByteArray Header(const QByteArray& name, const QString& value);

// "<time.count.random@host>", unique per call within the process.
QByteArray MessageId(const QString& host);

// Line ends normalised to CR LF and lines starting with "." doubled.
QByteArray DotStuffed(const QByteArray& text);

// Quoted-printable (RFC 2045) of UTF-8 text with CR LF line ends; no line of the
// result is longer than 76 characters.
QByteArray QuotedPrintable(const QByteArray& utf8);

// Whether the body must go quoted-printable: text outside ASCII, or a line too
// long for SMTP.
bool NeedsQuotedPrintable(const QString& body);

}  // namespace SmtpMessage
