/*
 * Answers whether cron is installed and running and how it starts, in the words of a service
 * manager. QueryService first maps the asked name to a key name and looks for the program on disk;
 * then it scans /proc for a live process and asks systemd for the start type. CronProgram and
 * CronDaemonRunning do the searching and can be called without a clsService object.
 */
#include "scheduling/clsService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

const QStringList kDaemonNames = {QStringLiteral("cron"), QStringLiteral("crond")};
const QStringList kProgramFolders = {
    QStringLiteral("/usr/sbin"),       QStringLiteral("/usr/bin"),
    QStringLiteral("/sbin"),           QStringLiteral("/bin"),
    QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin")};
const QString kDisplayName = QStringLiteral("Task Scheduler");
const QString kKeyName = QStringLiteral("cron");

// The key name that belongs to a display name; other names are taken as
// key names themselves.
QString KeyName(const QString& name) {
    if (name.compare(kDisplayName, Qt::CaseInsensitive) == 0)
        return kKeyName;
    return name;
}

QString SystemdStartType() {
    if (!QFileInfo(QStringLiteral("/run/systemd/system")).isDir())
        return QStringLiteral("Unknown");
    // A timeout after ten seconds or a failed start gives "Unknown". The printed word is used
    // rather than the exit code, because is-enabled also exits with an error code for states such
    // as "disabled".
    QProcess p;
    p.start(QStringLiteral("systemctl"),
            {QStringLiteral("is-enabled"), QStringLiteral("cron.service")});
    if (!p.waitForFinished(10000))
        return QStringLiteral("Unknown");
    return clsService::StartTypeFromSystemd(QString::fromUtf8(p.readAllStandardOutput()));
}

}  // namespace

QString CronProgram() {
    for (const QString& folder : kProgramFolders) {
        for (const QString& name : kDaemonNames) {
            const QFileInfo program(folder + QLatin1Char('/') + name);
            if (program.isFile() && program.isExecutable())
                return program.absoluteFilePath();
        }
    }
    return QString();
}

bool CronDaemonRunning() {
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ...": the name may hold blanks and brackets.
        const QByteArray text = stat.readAll();
        // For "812 (cron) S 1" the brackets are at 4 and 9, so the name is the four characters
        // from 5 and the state is at 11. Taking the last closing bracket keeps a name that itself
        // holds one in one piece.
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open || close + 2 >= text.size())
            continue;
        const QString name = QString::fromUtf8(text.mid(open + 1, close - open - 1));
        const char state = text.at(close + 2);
        if (kDaemonNames.contains(name) && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

QString clsService::StartTypeFromSystemd(const QString& state) {
    // The command ends its output with a newline, which would make the comparisons below fail.
    const QString s = state.trimmed();
    if (s == QLatin1String("enabled") || s == QLatin1String("enabled-runtime") ||
        s == QLatin1String("alias"))
        return QStringLiteral("Automatic");
    if (s == QLatin1String("disabled") || s == QLatin1String("static") ||
        s == QLatin1String("indirect") || s == QLatin1String("generated"))
        return QStringLiteral("Manual");
    if (s == QLatin1String("masked") || s == QLatin1String("masked-runtime"))
        return QStringLiteral("Disabled");
    return QStringLiteral("Unknown");
}

void clsService::QueryService(const QString& name) {
    // Both conditions must hold: the name means cron and a cron program is present. Callers should
    // look at ServiceExist first, since the other members may still hold an earlier answer.
    if (KeyName(name).compare(kKeyName, Qt::CaseInsensitive) != 0 || CronProgram().isEmpty()) {
        serviceExist_ = false;
        return;
    }
    serviceExist_ = true;
    isRunning_ = CronDaemonRunning();
    status_ = isRunning_ ? QStringLiteral("Running") : QStringLiteral("Stopped");
    startType_ = SystemdStartType();
    displayName_ = kDisplayName + QStringLiteral(" (cron)");
}
