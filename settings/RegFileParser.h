#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "settings/RegTypes.h"

// One change a registry file asks for, in file order.
struct RegFileOperation {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = CreateKey;
    QString keyPath;  // relative to HKEY_CURRENT_USER
    QString valueName;
    RegData data;
};

// Reads the text of a registry file ("Windows Registry Editor Version 5.00"
// or "REGEDIT4"). Keys outside allowedRoot (a path relative to
// HKEY_CURRENT_USER, without trailing backslash) are refused.
class RegFileParser {
  public:
    explicit RegFileParser(QString allowedRoot) : allowedRoot_(std::move(allowedRoot)) {}

    // The file's bytes: UTF-16 with byte-order mark, UTF-8 (with or without
    // mark), or else single-byte Windows text.
    static QString Decode(const QByteArray& bytes);

    // False with *error = "line N: reason" at the first fault.
    bool Parse(const QString& text, std::vector<RegFileOperation>* ops, QString* error);

  private:
    bool ParseSection(const QString& line, QString* why);
    bool ParseValue(const QString& line, int* lineIndex, const QStringList& lines, QString* why);
    bool ParseData(const QString& data, RegData* out, QString* why) const;

    QString allowedRoot_;
    bool unicode_ = true;  // 5.00 files hold hex(1)/hex(2) texts as UTF-16LE
    bool inSection_ = false;
    bool sectionDeleted_ = false;
    QString currentKey_;
    std::vector<RegFileOperation>* ops_ = nullptr;
};
