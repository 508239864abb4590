#pragma once

#include <QString>

// Carrying the settings to and from Windows' registry-editor text format.

// Writes the whole KAVELIN tree (root values and every key below it) as a
// "Windows Registry Editor Version 5.00" file: UTF-16LE with byte-order mark,
// CR LF lines. The file is replaced only when it was written completely.
bool ExportSettings(const QString& file, QString* error);

// Reads a file of that format, a REGEDIT4 file or a UTF-8 file and writes
// what it holds into the hive, keeping values it does not mention. Only keys
// of the KAVELIN tree are accepted. A file with an error imports nothing and
// *error names the line.
bool ImportSettings(const QString& file, QString* error);
