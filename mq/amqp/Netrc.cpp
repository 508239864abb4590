/*
 * Finds the login and password for a host in a .netrc file. Lookup opens the file, checks its
 * owner and mode on what was opened, and only then reads it, splits it into tokens and groups
 * these into entries. The entries are searched twice, first for the host and then for a default. A
 * refusal leaves its reason in error, while a missing file and a search without a match both come
 * back with found false and no error.
 */
#include "mq/amqp/Netrc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "fileio/CheckedRead.h"

namespace {

// Far more than any list of logins needs.
constexpr std::uint64_t kMaxNetrcBytes = 1024 * 1024;

// Splits the file into tokens; a macro definition (macdef NAME, then lines up
// to an empty line) is skipped whole. Double quotes group a token with blanks.
QStringList Tokens(const QString& text) {
    QStringList tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        QString token;
        // Quotes also allow an empty token, so password "" gives an empty value instead of taking
        // the next keyword as the password. A quote that is never closed runs to the end of the
        // text.
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n && text.at(i) != QLatin1Char('"')) {
                // A backslash inside quotes takes the next character as it stands, so \" puts a
                // quote into the token.
                if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                token += text.at(i++);
            }
            ++i;
        } else {
            while (i < n && !text.at(i).isSpace())
                token += text.at(i++);
        }
        if (token == QLatin1String("macdef")) {
            // The search starts right after the word macdef, so the macro's name is skipped with
            // its body. Without an empty line the rest of the file counts as the macro.
            const qsizetype end = text.indexOf(QLatin1String("\n\n"), i);
            i = end < 0 ? n : end + 2;
            continue;
        }
        tokens << token;
    }
    return tokens;
}

}  // namespace

QString NetrcEntry::DefaultPath() {
    return QDir::homePath() + QStringLiteral("/.netrc");
}

NetrcEntry NetrcEntry::Lookup(const QString& path, const QString& host, const QString& user) {
    NetrcEntry result;
    // Opened once and checked on what was opened: a FIFO must not hold the
    // connect, nor may a name swapped after a look pass the owner check.
    CheckedRead in;
    if (!in.Open(QFile::encodeName(path).toStdString(), kMaxNetrcBytes)) {
        // Only a missing file is passed over in silence; any other failure to open is reported, so
        // that a login is not quietly left out.
        if (in.GetFault() != CheckedRead::Fault::Missing)
            result.error = QStringLiteral("%1 cannot be read: %2")
                               .arg(path, QString::fromLocal8Bit(in.Reason().c_str()));
        return result;
    }
    const struct stat& st = in.Info();
    if (st.st_uid != ::geteuid()) {
        result.error = QStringLiteral("%1 belongs to another user; it is not used").arg(path);
        return result;
    }
    // Any permission bit for group or others is enough to refuse: 0600 and 0400 pass, 0640 does
    // not.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        result.error =
            QStringLiteral("%1 may be read or written by others; it is not used (chmod 600 it)")
                .arg(path);
        return result;
    }
    std::string content;
    if (!in.ReadAll(&content)) {
        result.error = QStringLiteral("%1 cannot be read: %2")
                           .arg(path, QString::fromLocal8Bit(in.Reason().c_str()));
        return result;
    }
    const QStringList tokens = Tokens(QString::fromStdString(content));

    // One entry runs from "machine NAME" or "default" to the next of them.
    struct Entry {
        bool isDefault = false;
        QString machine, login, password;
    };
    QList<Entry> entries;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& t = tokens.at(i);
        const bool hasValue = i + 1 < tokens.size();
        if (t == QLatin1String("machine") && hasValue) {
            entries.append(Entry{false, tokens.at(++i), {}, {}});
        } else if (t == QLatin1String("default")) {
            // The default entry has no name, so unlike machine it takes no following token.
            entries.append(Entry{true, {}, {}, {}});
        } else if (!entries.isEmpty() && hasValue &&
                   (t == QLatin1String("login") || t == QLatin1String("password") ||
                    t == QLatin1String("account"))) {
            // The value is consumed together with its keyword, so a password that reads "machine"
            // starts no new entry. An account's value is skipped for the same reason, though
            // nothing keeps it.
            const QString& value = tokens.at(++i);
            if (t == QLatin1String("login"))
                entries.last().login = value;
            else if (t == QLatin1String("password"))
                entries.last().password = value;
        }
    }
    // With a user given, an entry without a login does not fit either, and that goes for the
    // default entry too.
    const auto fits = [&user](const Entry& e) { return user.isEmpty() || e.login == user; };
    // Machine entries are searched first, so one that fits wins even when it stands after the
    // default. Among several that fit, the first in the file is taken.
    for (const Entry& e : entries) {
        if (!e.isDefault && e.machine.compare(host, Qt::CaseInsensitive) == 0 && fits(e)) {
            result.found = true;
            result.login = e.login;
            result.password = e.password;
            return result;
        }
    }
    for (const Entry& e : entries) {
        if (e.isDefault && fits(e)) {
            result.found = true;
            result.login = e.login;
            result.password = e.password;
            return result;
        }
    }
    return result;
}
