#pragma once

#include <QString>

#include <QtGlobal>

// Carrying the settings to and from Windows' registry-editor text format.

// The largest settings file read: a profile takes a few kilobytes in it, so
// this holds thousands, and a device or a runaway file is refused unread.
inline constexpr qint64 kMaxSettingsFileBytes = 64 * 1024 * 1024;

// Writes the whole KAVELIN tree (root values and every key below it) as a
// "Windows Registry Editor Version 5.00" file: UTF-16LE with byte-order mark,
// CR LF lines. The file is replaced only when it was written completely, and
// it is owner-only (0600) like the hive.
bool ExportSettings(const QString& file, QString* error);

// Reads a file of that format, a REGEDIT4 file or a UTF-8 file (a regular
// file of at most kMaxSettingsFileBytes) and writes
// what it holds into the hive, keeping values it does not mention. Only keys
// of the KAVELIN tree are accepted. A file with an error imports nothing and
// *error names the line.
bool ImportSettings(const QString& file, QString* error);
