#pragma once

#include <cstdio>

#include <QString>

// The one line on a terminal that a run rewrites after every point (its
// progress). A problem line printed meanwhile (PrintProblemLine) takes its
// place and the status line is drawn again below it, so the two never run
// into each other. Safe from any thread.
namespace TerminalStatusLine {

// Draws `line` on `terminal` in place of the last one: back to the start of
// the line, the text, then what is left of a longer one cleared.
void Show(FILE* terminal, const QString& line);
// Ends the shown line with a line feed; nothing is drawn again after it.
void End();
// For PrintProblemLine: writes `text` (whole lines) on `stream`, with the
// status line cleared first and drawn again after it when it is on that stream.
void Around(FILE* stream, const QByteArray& text);

}  // namespace TerminalStatusLine
