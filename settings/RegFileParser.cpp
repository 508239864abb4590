/*
 * Turns the bytes of a registry file into a list of hive operations without touching the hive
 * itself. Decode picks the text encoding; Parse checks the header and then sends each line to
 * ParseSection or ParseValue, which append to the caller's list. The section state they share
 * decides which key a value belongs to and whether it is dropped. The first error clears the list
 * and stops, so a caller gets either the operations of the whole file or none.
 */
#include "settings/RegFileParser.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

const QLatin1String kHivePrefix("HKEY_CURRENT_USER\\");

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

qsizetype SkipBlanks(const QString& s, qsizetype pos) {
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    return pos;
}

// A quoted text starting at s[*pos] == '"', with the escapes \\ and \".
bool ParseQuoted(const QString& s, qsizetype* pos, QString* out, QString* why) {
    // *pos moves past the closing quote on success only; on failure it keeps its old place and
    // *out may hold part of the text.
    out->clear();
    for (qsizetype i = *pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            *pos = i + 1;
            return true;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= s.size() ||
                (s[i + 1] != QLatin1Char('\\') && s[i + 1] != QLatin1Char('"'))) {
                *why = QStringLiteral("a backslash inside quotes must be written \\\\ or \\\"");
                return false;
            }
            // Steps over the backslash so that the escaped character itself is appended: a\"b is
            // read as a"b.
            ++i;
        }
        out->append(s[i]);
    }
    *why = QStringLiteral("missing closing quote");
    return false;
}

bool ParseHexNumber(const QString& s, int maxDigits, uint32_t* out) {
    // The digit limit also bounds the value: two digits fit a byte, eight fit 32 bits.
    if (s.isEmpty() || s.size() > maxDigits)
        return false;
    bool ok = false;
    *out = s.toUInt(&ok, 16);
    // A sign is refused separately because toUInt accepts a leading plus.
    return ok && !s.startsWith(QLatin1Char('+')) && !s.startsWith(QLatin1Char('-'));
}

// For bytes in a single-byte code page. Whether Qt offers windows-1252 depends on its build;
// Latin-1 gives every byte a character, so the fallback always yields text.
QString SingleByteText(const QByteArray& bytes) {
    QStringDecoder windows("windows-1252");
    if (windows.isValid()) {
        QString s = windows(bytes);
        if (!windows.hasError())
            return s;
    }
    return QString::fromLatin1(bytes);
}

}  // namespace

// Byte-order marks are tested first, then the shape of the first two bytes, then strict UTF-8,
// with a single-byte reading as the last resort.
QString RegFileParser::Decode(const QByteArray& bytes) {
    const auto starts = [&](const char* mark) { return bytes.startsWith(QByteArray(mark)); };
    if (starts("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
    if (starts("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
    if (starts("\xEF\xBB\xBF"))
        return QStringDecoder(QStringConverter::Utf8)(bytes.mid(3));
    // UTF-16LE without a mark: a valid header starts with an ASCII letter, so its second byte is
    // zero, as in 57 00 for W.
    if (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0)
        return QStringDecoder(QStringConverter::Utf16LE)(bytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    QString s = utf8(bytes);
    // Bytes such as a lone E9 are not valid UTF-8 and go on to the single-byte reading. Plain
    // ASCII passes here with the same result.
    if (!utf8.hasError())
        return s;
    return SingleByteText(bytes);
}

bool RegFileParser::Parse(const QString& text, std::vector<RegFileOperation>* ops, QString* error) {
    QString normal = text;
    // CR LF is replaced as a pair before single CRs; otherwise each line end would count as two
    // and the line numbers in messages would be wrong.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A mark still in front of the text would make the header comparison fail.
    if (normal.startsWith(QChar(0xFEFF)))
        normal.remove(0, 1);
    const QStringList lines = normal.split(QLatin1Char('\n'));

    const QString header = lines.value(0).trimmed();
    if (header == QLatin1String("Windows Registry Editor Version 5.00")) {
        // ParseData uses this to read the bytes of hex(1) and hex(2) as UTF-16 or as single-byte
        // text.
        unicode_ = true;
    } else if (header == QLatin1String("REGEDIT4")) {
        unicode_ = false;
    } else {
        *error = QStringLiteral(
            "line 1: not a registry file (the first line must be "
            "\"Windows Registry Editor Version 5.00\" or \"REGEDIT4\")");
        return false;
    }
    ops_ = ops;
    ops->clear();
    inSection_ = false;
    for (int i = 1; i < lines.size(); ++i) {
        // Taken before ParseValue can move i over continuation lines, so an error in long hex data
        // names the line where the value starts.
        const int lineNumber = i + 1;
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        QString why;
        const bool ok = line.startsWith(QLatin1Char('[')) ? ParseSection(line, &why)
                                                          : ParseValue(line, &i, lines, &why);
        if (!ok) {
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
            ops->clear();
            return false;
        }
    }
    return true;
}

bool RegFileParser::ParseSection(const QString& line, QString* why) {
    if (!line.endsWith(QLatin1Char(']'))) {
        *why = QStringLiteral("a key line must end with ]");
        return false;
    }
    QString path = line.mid(1, line.size() - 2);
    const bool remove = path.startsWith(QLatin1Char('-'));
    if (remove)
        path.remove(0, 1);
    const QString full = path;
    // The root itself or something below it, in any case. The added backslash matters: with the
    // root A\B, the key A\B\C is accepted but A\BC is not.
    const bool inside =
        path.startsWith(kHivePrefix, Qt::CaseInsensitive) &&
        (path.mid(kHivePrefix.size()).compare(allowedRoot_, Qt::CaseInsensitive) == 0 ||
         path.mid(kHivePrefix.size())
             .startsWith(allowedRoot_ + QLatin1Char('\\'), Qt::CaseInsensitive));
    if (!inside) {
        *why = QStringLiteral("the key %1 is outside %2%3").arg(full, kHivePrefix, allowedRoot_);
        return false;
    }
    path = path.mid(kHivePrefix.size());
    // Splitting gives an empty name for a doubled or trailing backslash, so both are refused here,
    // although the hive allows one trailing backslash.
    for (const QString& name : path.split(QLatin1Char('\\'))) {
        if (name.isEmpty() || name.size() > kMaxKeyNameLength) {
            *why = QStringLiteral("the key %1 has an empty or too long name").arg(full);
            return false;
        }
    }
    inSection_ = true;
    sectionDeleted_ = remove;
    currentKey_ = path;
    // The key line is an operation of its own, so a key without values is still created, and a
    // removal takes effect before the lines that follow it.
    RegFileOperation op;
    op.kind = remove ? RegFileOperation::DeleteKey : RegFileOperation::CreateKey;
    op.keyPath = path;
    ops_->push_back(op);
    return true;
}

bool RegFileParser::ParseValue(const QString& line, int* lineIndex, const QStringList& lines,
                               QString* why) {
    RegFileOperation op;
    qsizetype pos = 0;
    // The @ sign stands for the key's default value, whose name stays empty.
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else if (line.startsWith(QLatin1Char('"'))) {
        if (!ParseQuoted(line, &pos, &op.valueName, why))
            return false;
    } else {
        *why = QStringLiteral("expected a key in [ ] or a value name in quotes or @");
        return false;
    }
    pos = SkipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != QLatin1Char('=')) {
        *why = QStringLiteral("expected = after the value name");
        return false;
    }
    QString data = line.mid(SkipBlanks(line, pos + 1));
    // Long hex data continues on the next lines after a trailing backslash.
    if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        // Advancing *lineIndex keeps Parse from reading the joined lines again. If the file ends
        // after a backslash, it stays in the data and the byte check refuses it.
        while (data.endsWith(QLatin1Char('\\')) && *lineIndex + 1 < lines.size()) {
            data.chop(1);
            data += lines[++*lineIndex].trimmed();
        }
    }
    if (!inSection_) {
        *why = QStringLiteral("a value before the first key line");
        return false;
    }
    if (data == QLatin1String("-")) {
        op.kind = RegFileOperation::DeleteValue;
    } else {
        op.kind = RegFileOperation::SetValue;
        // Runs for values of a removed key too, so a syntax error there still rejects the file.
        if (!ParseData(data, &op.data, why))
            return false;
    }
    if (sectionDeleted_)
        return true;  // values of a removed key are ignored, as regedit does
    op.keyPath = currentKey_;
    ops_->push_back(op);
    return true;
}

bool RegFileParser::ParseData(const QString& data, RegData* out, QString* why) const {
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        QString text;
        if (!ParseQuoted(data, &pos, &text, why))
            return false;
        if (SkipBlanks(data, pos) != data.size()) {
            *why = QStringLiteral("text after the closing quote");
            return false;
        }
        *out = RegData::Text(text);
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        uint32_t n = 0;
        // Digits past 7fffffff come out negative, ffffffff as -1, which the export's unsigned cast
        // turns back.
        if (!ParseHexNumber(data.mid(6).trimmed(), 8, &n)) {
            *why = QStringLiteral("dword: needs 1 to 8 hexadecimal digits");
            return false;
        }
        *out = RegData::Dword(int32_t(n));
        return true;
    }
    // Plain hex: carries no type number and means binary.
    int32_t type = REG_BINARY;
    QString list;
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        list = data.mid(4);
    } else if (data.startsWith(QLatin1String("hex("), Qt::CaseInsensitive) &&
               data.indexOf(QLatin1String("):")) > 4) {
        // In hex(b): the closing bracket is at 5, which leaves one digit from position 4. The test
        // above needs it past 4, so empty brackets are refused.
        const qsizetype close = data.indexOf(QLatin1String("):"));
        uint32_t t = 0;
        if (!ParseHexNumber(data.mid(4, close - 4), 8, &t)) {
            *why = QStringLiteral("hex(type): needs a hexadecimal type");
            return false;
        }
        type = int32_t(t);
        list = data.mid(close + 2);
    } else {
        *why = QStringLiteral("unknown value data (expected \"text\", dword:, hex: or -)");
        return false;
    }
    QByteArray bytes;
    // An empty list means no bytes. Splitting it would give one empty part, which fails as a
    // number; a trailing comma fails for that reason.
    if (!list.trimmed().isEmpty()) {
        for (const QString& part : list.split(QLatin1Char(','))) {
            uint32_t b = 0;
            if (!ParseHexNumber(part.trimmed(), 2, &b)) {
                *why = QStringLiteral(
                    "hex data must be bytes of two hexadecimal digits "
                    "separated by commas");
                return false;
            }
            bytes.append(char(b));
        }
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        QString text;
        // With the version 5 header 41,00,00,00 is the text "A"; with REGEDIT4 41,00 is.
        if (unicode_) {
            if (bytes.size() % 2) {
                *why = QStringLiteral("UTF-16 text with an odd number of bytes");
                return false;
            }
            text = QStringDecoder(QStringConverter::Utf16LE)(bytes);
        } else {
            text = SingleByteText(bytes);
        }
        // Removes one terminator at most. Text without one is accepted, and zero characters
        // further inside are kept.
        if (text.endsWith(QChar(0)))
            text.chop(1);
        *out = RegData{type, text, 0, {}};
        return true;
    }
    // regedit writes numbers in hex form too: hex(4) is a DWORD, hex(b) a
    // QWORD, both little-endian.
    if (type == REG_DWORD || type == REG_QWORD) {
        // The exact size is required, so a short or empty list is an error rather than a smaller
        // number. For a DWORD, 00,ff,00,00 gives 65280.
        const qsizetype size = type == REG_DWORD ? 4 : 8;
        if (bytes.size() != size) {
            *why = QStringLiteral("hex(%1) needs exactly %2 bytes").arg(type, 0, 16).arg(size);
            return false;
        }
        const int64_t n = LittleEndianNumber(bytes);
        *out = type == REG_DWORD ? RegData::Dword(int32_t(n)) : RegData::Qword(n);
        return true;
    }
    *out = RegData::Raw(type, bytes);
    // The remaining types keep their number and bytes unchanged, which lets an export write them
    // back as they came.
    return true;
}
