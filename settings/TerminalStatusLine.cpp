#include "settings/TerminalStatusLine.h"

#include <mutex>

#include <QByteArray>

namespace {

std::mutex lock;
FILE* shownOn = nullptr;
QByteArray shown;  // the last line, as drawn

void Put(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

}  // namespace

namespace TerminalStatusLine {

void Show(FILE* terminal, const QString& line) {
    const std::lock_guard<std::mutex> guard(lock);
    shownOn = terminal;
    shown = "\r" + line.toUtf8() + "\x1b[K";
    Put(terminal, shown);
    std::fflush(terminal);
}

void End() {
    const std::lock_guard<std::mutex> guard(lock);
    if (!shownOn)
        return;
    Put(shownOn, "\n");
    std::fflush(shownOn);
    shownOn = nullptr;
    shown.clear();
}

void Around(FILE* stream, const QByteArray& text) {
    const std::lock_guard<std::mutex> guard(lock);
    const bool under = shownOn == stream;
    if (under)
        Put(stream, "\r\x1b[K");
    Put(stream, text);
    if (under)
        Put(stream, shown);
    std::fflush(stream);
}

}  // namespace TerminalStatusLine
