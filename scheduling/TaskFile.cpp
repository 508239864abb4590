/*
 * Turns a task's definition and run state into sectioned key=value text and back, and moves that
 * text to and from disk. TaskFileText writes through Put, which escapes values so that each stays
 * on one line; ParseTaskFile first splits the text into sections, then gives each to a Reader that
 * converts values and remembers a failure. ReadTaskFile chains the byte read and the parse and
 * turns either failure into a SchedulerError. Writer and parser share key names only by
 * convention, so a field added to one must be added to the other.
 */
#include "scheduling/TaskFile.h"

#include <limits>

#include <QHash>
#include <QList>
#include <QSaveFile>

#include "scheduling/SchedulerError.h"
#include "settings/CheckedFileRead.h"

namespace {

using Section = QList<std::pair<QString, QString>>;

// Works character by character, so a backslash already in the value is doubled and cannot be taken
// for an escape later: a backslash followed by n becomes two backslashes and n. A raw line feed
// would end the entry early, and the rest would be parsed as a line of its own.
QString Escape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

// Undoes Escape in one pass that consumes a backslash together with its successor; replacing
// sequences one after another could misread two backslashes and n as a line feed. An unknown
// escape yields the character after the backslash, and a lone backslash at the end is kept.
QString Unescape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        out += n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('r') ? QChar('\r') : n;
    }
    return out;
}

// All zeros mean no date and give an empty text, which Reader::Date turns back into zeros. 2024,
// 3, 5 gives 2024-03-05, the padded form that Qt::ISODate parses.
QString DateText(uint16_t y, uint16_t m, uint16_t d) {
    if (y == 0 && m == 0 && d == 0)
        return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

// Looks up and converts the values of one section. A failed conversion does not stop the reading
// but clears ok_, which stays cleared, so the caller may fetch all fields and ask ok() once at the
// end.
class Reader {
  public:
    explicit Reader(const Section& s) {
        // A key that occurs twice keeps its last value, since insert replaces.
        for (const auto& [k, v] : s)
            values_.insert(k, v);
    }
    bool ok() const { return ok_; }

    QString Text(const char* key) const { return values_.value(QLatin1String(key)); }

    template <typename T>
    T Number(const char* key, T fallback) {
        const auto it = values_.constFind(QLatin1String(key));
        if (it == values_.constEnd() || it->isEmpty())
            return fallback;
        bool good = false;
        const qlonglong v = it->toLongLong(&good);
        const qlonglong lo = static_cast<qlonglong>(std::numeric_limits<T>::min());
        const qulonglong hi = static_cast<qulonglong>(std::numeric_limits<T>::max());
        // For uint16_t, 70000 exceeds hi = 65535 and fails. The v > 0 test keeps negatives out of
        // the unsigned comparison: as int32_t, -5 is above lo, but cast to qulonglong it would be
        // 18446744073709551611 and seem too large.
        if (!good || v < lo || (v > 0 && static_cast<qulonglong>(v) > hi)) {
            ok_ = false;
            return fallback;
        }
        return static_cast<T>(v);
    }

    void Date(const char* key, uint16_t* y, uint16_t* m, uint16_t* d) {
        const QString text = Text(key);
        if (text.isEmpty()) {
            *y = *m = *d = 0;
            return;
        }
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid()) {
            ok_ = false;
            return;
        }
        *y = static_cast<uint16_t>(date.year());
        *m = static_cast<uint16_t>(date.month());
        *d = static_cast<uint16_t>(date.day());
    }

    void Time(const char* key, uint16_t* h, uint16_t* m) {
        // Unlike Date and Number this has no default: a missing StartTime gives an invalid QTime,
        // so a [Trigger] section must carry one.
        const QTime time = QTime::fromString(Text(key), QStringLiteral("HH:mm"));
        if (!time.isValid()) {
            ok_ = false;
            return;
        }
        *h = static_cast<uint16_t>(time.hour());
        *m = static_cast<uint16_t>(time.minute());
    }

  private:
    QHash<QString, QString> values_;
    bool ok_ = true;
};

void Put(QByteArray& out, const char* key, const QString& value) {
    out += key;
    out += '=';
    out += Escape(value).toUtf8();
    out += '\n';
}

template <typename T>
void PutNumber(QByteArray& out, const char* key, T value) {
    Put(out, key, QString::number(value));
}

}  // namespace

QByteArray TaskFileText(const TaskDefinition& d, const TaskRunState& run) {
    QByteArray out;
    out += "[Task]\n";
    Put(out, "ApplicationName", d.ApplicationName);
    Put(out, "Parameters", d.Parameters);
    Put(out, "Comment", d.Comment);
    Put(out, "Creator", d.Creator);
    Put(out, "WorkingDirectory", d.WorkingDirectory);
    PutNumber(out, "Flags", d.Flags);
    PutNumber(out, "ErrorRetryCount", d.ErrorRetryCount);
    PutNumber(out, "ErrorRetryInterval", d.ErrorRetryInterval);
    PutNumber(out, "IdleWait", d.IdleWait);
    PutNumber(out, "MaxRunTime", d.MaxRunTime);
    PutNumber(out, "Priority", d.Priority);
    Put(out, "ConfigHome", d.ConfigHome);
    Put(out, "DataHome", d.DataHome);
    // The order matters: a started program gets its trigger as a 1-based position in this list.
    for (const TaskTriggerRecord& t : d.Triggers) {
        out += "\n[Trigger]\n";
        PutNumber(out, "TriggerType", t.TriggerType);
        Put(out, "BeginDay", DateText(t.BeginYear, t.BeginMonth, t.BeginDay));
        Put(out, "EndDay", DateText(t.EndYear, t.EndMonth, t.EndDay));
        Put(out, "StartTime",
            QStringLiteral("%1:%2")
                .arg(t.StartHour, 2, 10, QLatin1Char('0'))
                .arg(t.StartMinute, 2, 10, QLatin1Char('0')));
        PutNumber(out, "Duration", t.MinutesDuration);
        PutNumber(out, "Interval", t.MinutesInterval);
        PutNumber(out, "Flags", t.Flags);
        PutNumber(out, "RandomInterval", t.RandomMinutesInterval);
        PutNumber(out, "DaysInterval", t.DaysInterval);
        PutNumber(out, "WeeksInterval", t.WeeksInterval);
        PutNumber(out, "DaysOfTheWeek", t.DaysOfTheWeek);
        PutNumber(out, "Day", t.Days);
        PutNumber(out, "Week", t.WhichWeek);
        PutNumber(out, "Months", t.Months);
    }
    out += "\n[Run]\n";
    // Qt::ISODate has whole seconds, so milliseconds are lost on the way through the file.
    Put(out, "LastRunTime",
        run.LastRunTime.isValid() ? run.LastRunTime.toString(Qt::ISODate) : QString());
    PutNumber(out, "ExitCode", run.ExitCode);
    PutNumber(out, "Pid", run.Pid);
    PutNumber(out, "PidStart", run.PidStart);
    return out;
}

// Fills locals and copies them to the outputs only after the whole text has passed, so a false
// return leaves both untouched. Either pointer may be null when the caller does not want that
// part. Sections with other names are skipped, but their lines must still have the key=value form.
bool ParseTaskFile(const QByteArray& text, TaskDefinition* definition, TaskRunState* run) {
    QList<std::pair<QString, Section>> sections;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first = separates, so values may hold more: Parameters=a=b gives the key
        // Parameters and the value a=b. An entry before the first header belongs to no section and
        // fails the text.
        if (eq < 0 || sections.isEmpty())
            return false;
        sections.last().second.append({line.left(eq), Unescape(line.mid(eq + 1))});
    }
    TaskDefinition d;
    TaskRunState r;
    bool sawTask = false;
    for (const auto& [name, section] : sections) {
        Reader in(section);
        if (name == QLatin1String("Task")) {
            sawTask = true;
            d.ApplicationName = in.Text("ApplicationName");
            d.Parameters = in.Text("Parameters");
            d.Comment = in.Text("Comment");
            d.Creator = in.Text("Creator");
            d.WorkingDirectory = in.Text("WorkingDirectory");
            d.Flags = in.Number<uint32_t>("Flags", 0);
            d.ErrorRetryCount = in.Number<uint16_t>("ErrorRetryCount", 0);
            d.ErrorRetryInterval = in.Number<uint16_t>("ErrorRetryInterval", 0);
            d.IdleWait = in.Number<uint16_t>("IdleWait", 10);
            d.MaxRunTime = in.Number<uint32_t>("MaxRunTime", kNoTimeLimit);
            d.Priority = in.Number<uint32_t>("Priority", kNormalPriority);
            d.ConfigHome = in.Text("ConfigHome");
            d.DataHome = in.Text("DataHome");
        } else if (name == QLatin1String("Trigger")) {
            TaskTriggerRecord t;
            t.TriggerType = in.Number<int32_t>("TriggerType", kTriggerOnce);
            in.Date("BeginDay", &t.BeginYear, &t.BeginMonth, &t.BeginDay);
            in.Date("EndDay", &t.EndYear, &t.EndMonth, &t.EndDay);
            in.Time("StartTime", &t.StartHour, &t.StartMinute);
            t.MinutesDuration = in.Number<uint32_t>("Duration", 0);
            t.MinutesInterval = in.Number<uint32_t>("Interval", 0);
            t.Flags = in.Number<uint32_t>("Flags", 0);
            t.RandomMinutesInterval = in.Number<uint16_t>("RandomInterval", 0);
            t.DaysInterval = in.Number<uint16_t>("DaysInterval", 1);
            t.WeeksInterval = in.Number<uint16_t>("WeeksInterval", 1);
            t.DaysOfTheWeek = in.Number<uint32_t>("DaysOfTheWeek", 0);
            t.Days = in.Number<uint32_t>("Day", 0);
            t.WhichWeek = in.Number<uint32_t>("Week", kFirstWeek);
            t.Months = in.Number<uint32_t>("Months", kAllMonths);
            d.Triggers.append(t);
        } else if (name == QLatin1String("Run")) {
            const QString last = in.Text("LastRunTime");
            if (!last.isEmpty()) {
                r.LastRunTime = QDateTime::fromString(last, Qt::ISODate);
                if (!r.LastRunTime.isValid())
                    return false;
            }
            r.ExitCode = in.Number<int32_t>("ExitCode", 0);
            r.Pid = in.Number<int64_t>("Pid", 0);
            r.PidStart = in.Number<uint64_t>("PidStart", 0);
        }
        if (!in.ok())
            return false;
    }
    // [Task] is the one section a file needs; without [Run] the state keeps its defaults, those of
    // a task that never ran.
    if (!sawTask)
        return false;
    if (definition)
        *definition = d;
    if (run)
        *run = r;
    return true;
}

bool ReadTaskFileBytes(const QString& path, QByteArray* bytes) {
    QString reason;
    switch (ReadFileChecked(path, kMaxTaskFileBytes, bytes, &reason)) {
        case CheckedRead::Fault::None:
            return true;
        case CheckedRead::Fault::Missing:
            return false;
        default:
            throw SchedulerError(SchedulerErrors::kAccessDenied,
                                 QStringLiteral("Cannot read %1: %2").arg(path, reason));
    }
}

void ReadTaskFile(const QString& path, TaskDefinition* definition, TaskRunState* run) {
    QByteArray text;
    if (!ReadTaskFileBytes(path, &text))
        throw SchedulerError(SchedulerErrors::kFileNotFound,
                             QStringLiteral("The task file %1 does not exist").arg(path));
    if (!ParseTaskFile(text, definition, run))
        throw SchedulerError(SchedulerErrors::kFail,
                             QStringLiteral("%1 is not a task file").arg(path));
}

// QSaveFile writes to a temporary file and commit renames it over path, so a reader sees the old
// or the new content, never half of it. The chain stops at the first failing step, and the
// permissions are set before commit so that the file already has them when it appears under its
// name.
void WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    // Owner-only whatever the umask: a task file others may write is refused.
    if (!f.open(QIODevice::WriteOnly) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(bytes) != bytes.size() || !f.commit()) {
        // Fetched before cancelWriting so that the message tells of the step that failed.
        const QString why = f.errorString();
        f.cancelWriting();
        throw SchedulerError(SchedulerErrors::kAccessDenied,
                             QStringLiteral("Cannot write %1: %2").arg(path, why));
    }
}

void WriteTaskFile(const QString& path, const TaskDefinition& definition, const TaskRunState& run) {
    WriteFileAtomically(path, TaskFileText(definition, run));
}
