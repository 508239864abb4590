#include "scheduling/CronTable.h"

#include <QProcess>

#include "scheduling/SchedulerError.h"

namespace {

// Applied to the start and to the finish separately, so a run can take about a minute before it is
// killed.
constexpr int kCrontabTimeoutMs = 30000;

QString Said(QProcess& p) {
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return err.isEmpty() ? p.errorString() : err;
}

void RunCrontab(QProcess& p, const QStringList& args, const QByteArray& input) {
    p.start(QStringLiteral("crontab"), args);
    if (!p.waitForStarted(kCrontabTimeoutMs))
        throw SchedulerError(SchedulerErrors::kFail,
                             QStringLiteral("Cannot run crontab: ") + p.errorString());
    // Null means that there is no input, while an empty array still closes the channel. Without
    // the close, a crontab that reads its input would wait for more until the timeout.
    if (!input.isNull()) {
        p.write(input);
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(kCrontabTimeoutMs)) {
        p.kill();
        // Lets the killed child be collected before the exception destroys the caller's QProcess.
        p.waitForFinished();
        throw SchedulerError(SchedulerErrors::kFail, QStringLiteral("crontab did not finish"));
    }
}

// Debian's crontab -l shows a carriage return as the two characters "\r".
// One at the end of a line is a CR LF line end, and is given back as the
// carriage return it was, so that writing the table keeps that line as it is.
QByteArray LineEndsOfListing(const QByteArray& listed) {
    QByteArray out = listed;
    out.replace("\\r\n", "\r\n");
    if (out.endsWith("\\r"))
        out.replace(out.size() - 2, 2, "\r");
    return out;
}

}  // namespace

QString ReadCrontab() {
    QProcess p;
    RunCrontab(p, {QStringLiteral("-l")}, QByteArray());
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString::fromUtf8(LineEndsOfListing(out));
    const QString said = Said(p);
    // A user without a crontab has an empty one.
    if (said.startsWith(QLatin1String("no crontab for ")))
        return QString();
    throw SchedulerError(SchedulerErrors::kFail, QStringLiteral("crontab -l failed: ") + said);
}

void WriteCrontab(const QString& text) {
    QProcess p;
    QByteArray bytes = text.toUtf8();
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    // RunCrontab would take a null array as no input, so an empty table is passed as an empty,
    // non-null one.
    RunCrontab(p, {QStringLiteral("-")}, bytes.isNull() ? QByteArray("") : bytes);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw SchedulerError(SchedulerErrors::kFail,
                             QStringLiteral("crontab refused the new table: ") + Said(p));
}
