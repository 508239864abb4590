#include "scheduling/CrontabTaskLines.h"

#include <QDir>
#include <QRegularExpression>

#include "scheduling/CronSchedule.h"
#include "scheduling/TaskCommand.h"
#include "scheduling/TaskFolder.h"

namespace {

QStringList Rows(const QString& table) {
    QStringList rows = table.split(QLatin1Char('\n'));
    // A table that ends with a line feed splits into a last empty row.
    if (table.isEmpty() || table.endsWith(QLatin1Char('\n')))
        rows.removeLast();
    return rows;
}

QString Join(const QStringList& rows) {
    return rows.isEmpty() ? QString() : rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// What cron hands to the shell: "\%" and "\\" stand for "%" and "\".
QString CronUnescape(const QString& command) {
    QString out;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (c == QLatin1Char('\\') && i + 1 < command.size() &&
            (command[i + 1] == QLatin1Char('%') || command[i + 1] == QLatin1Char('\\')))
            out += command[++i];
        else if (c == QLatin1Char('%'))
            break;  // the rest is standard input
        else
            out += c;
    }
    return out;
}

QStringList ShellWords(const QString& text) {
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (IsBlank(c)) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('\'')) {
            const qsizetype close = text.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype end = close < 0 ? text.size() : close;
            word += text.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == QLatin1Char('"')) {
            for (++i; i < text.size() && text[i] != QLatin1Char('"'); ++i) {
                if (text[i] == QLatin1Char('\\') && i + 1 < text.size() &&
                    QStringLiteral("\"\\$`").contains(text[i + 1]))
                    ++i;
                word += text[i];
            }
        } else if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            word += text[++i];
        } else {
            word += c;
        }
    }
    if (inWord)
        words << word;
    return words;
}

bool IsMarker(const QString& row, const QString& marker) {
    return row.trimmed() == marker;
}

// The value of the first word NAME=value, or a null string.
QString Assigned(const QStringList& words, const QString& name) {
    const QString prefix = name + QLatin1Char('=');
    for (const QString& w : words) {
        if (w.startsWith(prefix))
            return w.mid(prefix.size());
    }
    return QString();
}

}  // namespace

QStringList CrontabCommandWords(const QString& row) {
    static const QRegularExpression timeField(QStringLiteral("^[0-9A-Za-z*,/-]+$"));
    static const QRegularExpression special(QStringLiteral("^@[a-z]+$"));
    const QString line = row.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return {};
    qsizetype at = 0;
    const int fields = line.startsWith(QLatin1Char('@')) ? 1 : 5;
    for (int f = 0; f < fields; ++f) {
        while (at < line.size() && IsBlank(line[at]))
            ++at;
        const qsizetype start = at;
        while (at < line.size() && !IsBlank(line[at]))
            ++at;
        const QString field = line.mid(start, at - start);
        if (at == start || !(fields == 1 ? special : timeField).match(field).hasMatch())
            return {};
    }
    return ShellWords(CronUnescape(line.mid(at)));
}

namespace {

// Which rows are the task's own.
QList<bool> OwnRows(const QStringList& rows, const CronTaskKey& task) {
    const QString begin = CronBeginMarker(task.name, task.folder);
    const QString end = CronEndMarker(task.name, task.folder);
    const QString folder = QDir::cleanPath(task.folder);
    QList<bool> own(rows.size(), false);
    bool inside = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (IsMarker(rows[i], begin) || IsMarker(rows[i], end)) {
            inside = IsMarker(rows[i], begin);
            own[i] = true;
            continue;
        }
        const QStringList words = CrontabCommandWords(rows[i]);
        if (Assigned(words, QLatin1String(kTaskVariable)) != task.name)
            continue;
        own[i] = inside ||
                 TasksFolderFor(Assigned(words, QStringLiteral("XDG_DATA_HOME"))) == folder;
    }
    return own;
}

}  // namespace

QStringList TaskCrontabRows(const QString& table, const CronTaskKey& task) {
    const QStringList rows = Rows(table);
    const QList<bool> own = OwnRows(rows, task);
    QStringList found;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (own[i])
            found << rows[i];
    }
    return found;
}

QString ReplaceTaskCrontabBlock(const QString& table, const CronTaskKey& task,
                                const QStringList& lines) {
    const QStringList all = Rows(table);
    const QList<bool> own = OwnRows(all, task);
    QStringList rows;
    qsizetype at = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!own[i])
            rows << all[i];
        else if (at < 0)
            at = rows.size();
    }
    if (!lines.isEmpty()) {
        const QStringList block = QStringList{CronBeginMarker(task.name, task.folder)} + lines +
                                  QStringList{CronEndMarker(task.name, task.folder)};
        if (at < 0)
            at = rows.size();
        for (qsizetype k = 0; k < block.size(); ++k)
            rows.insert(at + k, block[k]);
    }
    return Join(rows);
}
