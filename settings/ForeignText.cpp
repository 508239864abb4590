/*
 * Escapes Qt strings that hold control characters or surrogates by sending them through the UTF-8
 * overload, and prints such text as one prefixed line through TerminalStatusLine.
 */
#include "settings/ForeignText.h"

#include "settings/TerminalStatusLine.h"

namespace {

bool NeedsEscaping(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Both halves of a valid surrogate pair match too; toUtf8 joins them, and the overload
        // passes them on.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSurrogate())
            return true;
    }
    return false;
}

}  // namespace

QString PrintableText(const QString& text) {
    if (!NeedsEscaping(text))
        return text;
    const QByteArray utf8 = text.toUtf8();
    return QString::fromStdString(
        PrintableText(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))));
}

void PrintProblemLine(FILE* stream, const QString& text) {
    const QByteArray line =
        (QStringLiteral("kavelin: ") + PrintableText(text) + QLatin1Char('\n')).toUtf8();
    TerminalStatusLine::Around(stream, line);
}
