#pragma once

#include <cstdio>

#include <QString>

#include "settings/PrintableText.h"

// PrintableText for Qt's strings: what a broker, a server, an imported
// setting or a file says, as it may reach a file, a row, a mail or standard
// error. Text without control characters comes back as it was.
QString PrintableText(const QString& text);

// "kavelin: " + the printable text + a line feed on stream, flushed.
void PrintProblemLine(FILE* stream, const QString& text);
