/*
 * Turns the stored settings tree into registry-editor text and back. Export walks the tree
 * recursively, collects the whole text in memory and writes the file only after every key has been
 * read. Import goes the other way in stages: read the bytes, decode them, parse them into a list
 * of operations, check that list, then apply it inside one hive transaction. Nothing touches the
 * hive before the last stage, so a file that fails to parse changes nothing. Both directions
 * report failure as false plus a text in the optional error argument.
 */
#include "settings/RegFile.h"

#include <vector>

#include "settings/AppSettings.h"
#include "settings/CheckedFileRead.h"
#include "settings/ForeignText.h"
#include "settings/Hive.h"
#include "settings/RegFileParser.h"
#include "settings/UrlPassword.h"
#include "settings/WholeFile.h"
#include "settings/modRegistry.h"

namespace {

// The root key path as the file shows it: without the trailing backslash.
QString RootPath() {
    QString root = QLatin1String(kRootKey);
    if (root.endsWith(QLatin1Char('\\')))
        root.chop(1);
    return root;
}

// Backslashes must be doubled before quotes are escaped; the other order would double the
// backslash just added for a quote. For example, C:\a"b becomes "C:\\a\"b" with the outer quotes
// included.
QString Quoted(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Low byte first, with the terminating NUL included: "A" gives 41 00 00 00, and an empty text
// still gives 00 00.
QByteArray Utf16LeWithNul(const QString& s) {
    QByteArray b;
    for (QChar c : s + QChar(0)) {
        b.append(char(c.unicode() & 0xff));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

// Bytes as regedit writes them: "xx,xx,..." wrapped before 80 columns with a
// trailing backslash.
QString HexList(const QString& lead, const QByteArray& bytes) {
    QString out = lead;
    qsizetype column = lead.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        QString item = QStringLiteral("%1").arg(uint8_t(bytes[i]), 2, 16, QLatin1Char('0'));
        if (i + 1 < bytes.size())
            item += QLatin1Char(',');
        // A full item is three characters, so a continuation line holds 25 bytes: 2 for the indent
        // plus 75 makes 77, and the backslash lands in column 78. The first byte stays on the
        // lead's line even when a long value name has already passed the limit.
        if (column + item.size() > 77 && i > 0) {
            out += QLatin1String("\\\r\n  ");
            column = 2;
        }
        out += item;
        column += item.size();
    }
    return out;
}

QString ValueLine(const RegValue& v) {
    const QString lead =
        (v.name.isEmpty() ? QStringLiteral("@") : Quoted(v.name)) + QLatin1Char('=');
    const RegData& d = v.data;
    // A quoted value has to fit on one line, so text holding a line break or NUL is written as
    // hex(1) bytes instead.
    const auto plain = [](const QString& t) {
        return !t.contains(QLatin1Char('\r')) && !t.contains(QLatin1Char('\n')) &&
               !t.contains(QChar(0));
    };
    if (d.type == REG_SZ && plain(d.text))
        return lead + Quoted(d.text);
    if (d.type == REG_SZ || d.type == REG_EXPAND_SZ)
        return HexList(lead + QStringLiteral("hex(%1):").arg(d.type), Utf16LeWithNul(d.text));
    // The cast to 32 bits keeps negative numbers at eight digits: -1 is written as ffffffff, not
    // sign-extended to sixteen.
    if (d.type == REG_DWORD)
        return lead + QStringLiteral("dword:%1").arg(uint32_t(d.number), 8, 16, QLatin1Char('0'));
    if (d.type == REG_QWORD) {
        QByteArray le;
        for (int i = 0; i < 8; ++i)
            le.append(char(uint64_t(d.number) >> (8 * i)));
        return HexList(lead + QStringLiteral("hex(b):"), le);
    }
    if (d.type == REG_BINARY)
        return HexList(lead + QStringLiteral("hex:"), d.bytes);
    // The type number in the parentheses is hexadecimal, so a type 10 value is written as hex(a).
    return HexList(lead + QStringLiteral("hex(%1):").arg(uint32_t(d.type), 0, 16), d.bytes);
}

// Writes a key's own section before those of its subkeys. On failure *out keeps the part already
// written, so the caller must discard it.
int32_t WriteKey(HKEY key, const QString& path, QString* out) {
    std::vector<RegValue> values;
    if (int32_t rc = Hive::Values(key, &values))
        return rc;
    *out += QStringLiteral("[HKEY_CURRENT_USER\\%1]\r\n").arg(path);
    for (const RegValue& v : values)
        *out += ValueLine(v) + QLatin1String("\r\n");
    *out += QLatin1String("\r\n");
    QString name;
    for (int32_t i = 0;; ++i) {
        int32_t rc = Hive::EnumKey(key, i, kMaxKeyNameLength + 1, &name);
        // Running out of subkeys is the only successful end; any other failure to list, open or
        // write a subkey ends the whole walk with its code.
        if (rc == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        HKEY sub;
        if (rc == ERROR_SUCCESS)
            rc = Hive::OpenKey(key, name, &sub);
        if (rc == ERROR_SUCCESS)
            rc = WriteKey(sub, path + QLatin1Char('\\') + name, out);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
}

// Returns a hive result code. Deleting something that is already absent counts as success, so the
// same file can be imported repeatedly.
int32_t Apply(const RegFileOperation& op) {
    HKEY key;
    switch (op.kind) {
        case RegFileOperation::CreateKey:
            return Hive::CreateKey(HKEY_CURRENT_USER, op.keyPath, &key);
        case RegFileOperation::DeleteKey: {
            const int32_t rc = DeleteRegKey(HKEY_CURRENT_USER, op.keyPath);
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
        }
        case RegFileOperation::SetValue: {
            // Creating the key here means a value does not depend on an earlier CreateKey
            // operation.
            int32_t rc = Hive::CreateKey(HKEY_CURRENT_USER, op.keyPath, &key);
            return rc ? rc : Hive::SetValue(key, op.valueName, op.data);
        }
        case RegFileOperation::DeleteValue: {
            int32_t rc = Hive::OpenKey(HKEY_CURRENT_USER, op.keyPath, &key);
            if (rc == ERROR_SUCCESS)
                rc = Hive::DeleteValue(key, op.valueName);
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
        }
    }
    return ERROR_INVALID_PARAMETER;
}

void SetError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

}  // namespace

bool ExportSettings(const QString& file, QString* error) {
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n");
    HKEY root;
    int32_t rc = Hive::OpenKey(HKEY_CURRENT_USER, RootPath(), &root);
    if (rc == ERROR_FILE_NOT_FOUND) {
        // Nothing stored yet: an empty root key still imports cleanly.
        text += QStringLiteral("[HKEY_CURRENT_USER\\%1]\r\n\r\n").arg(RootPath());
        rc = ERROR_SUCCESS;
    } else if (rc == ERROR_SUCCESS) {
        rc = WriteKey(root, RootPath(), &text);
    }
    if (rc != ERROR_SUCCESS) {
        SetError(error, QStringLiteral("cannot read the settings: %1").arg(HiveErrorText(rc)));
        return false;
    }
    // The length is given explicitly, and the loop adds no NUL at the end, unlike the hex form of
    // a value.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    // The tree may hold credentials: the export is as private as the hive.
    const QString failure = WriteWholeFile(file, bytes, WholeFile::Permissions::OwnerOnly);
    if (!failure.isEmpty()) {
        SetError(error, failure);
        return false;
    }
    return true;
}

bool ImportSettings(const QString& file, QString* error) {
    QByteArray bytes;
    QString reason;
    if (ReadFileChecked(file, kMaxSettingsFileBytes, &bytes, &reason) != CheckedRead::Fault::None) {
        SetError(error, QStringLiteral("cannot read %1: %2").arg(file, reason));
        return false;
    }
    const QString text = RegFileParser::Decode(bytes);
    // Releases the raw bytes, up to 64 MB, before parsing builds its own list.
    bytes.clear();
    std::vector<RegFileOperation> ops;
    QString why;
    RegFileParser parser(RootPath());
    if (!parser.Parse(text, &ops, &why)) {
        SetError(error, QStringLiteral("%1: %2; nothing was imported").arg(file, why));
        return false;
    }
    // A broker URL with its password would sit in the hive and in every export.
    for (const RegFileOperation& op : ops) {
        if (op.kind == RegFileOperation::SetValue &&
            op.valueName.compare(QLatin1String("ConnectionName"), Qt::CaseInsensitive) == 0 &&
            op.data.type == REG_SZ && UrlCarriesPassword(op.data.text)) {
            // The message names the key but leaves out the URL, which would otherwise show the
            // password. The key path comes from the file, hence PrintableText.
            SetError(error, QStringLiteral("%1: the ConnectionName of [HKEY_CURRENT_USER\\%2] is a "
                                           "URL that holds a password; give it without, and put the "
                                           "login and password into ~/.netrc; nothing was imported")
                                .arg(file, PrintableText(op.keyPath)));
            return false;
        }
    }
    const int32_t rc = Hive::Transaction([&]() -> int32_t {
        // The version check first: otherwise the next start would take a
        // hive without Version for a first run and discard what came in.
        CheckVersion();
        for (const RegFileOperation& op : ops) {
            // The first operation that fails ends the callback with its code, so later ones are
            // not tried.
            if (int32_t r = Apply(op))
                return r;
        }
        // The file may have removed the whole tree, Version with it, or
        // brought an old one: either would make the next start discard
        // everything that came in. The tree is this version's now.
        RegFileOperation version;
        version.kind = RegFileOperation::SetValue;
        version.keyPath = RootPath();
        version.valueName = QStringLiteral("Version");
        version.data = RegData::Text(QLatin1String(kVersionText));
        // Last on purpose, so it overrides any Version from the file; if this write fails, the
        // import fails too.
        return Apply(version);
    });
    if (rc != ERROR_SUCCESS) {
        SetError(error,
                 QStringLiteral("%1: %2; nothing was imported").arg(file, HiveErrorText(rc)));
        return false;
    }
    return true;
}
