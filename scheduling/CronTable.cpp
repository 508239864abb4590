/*
 * Reads and writes the user's crontab by running the crontab command, and replaces one marked
 * block in its text. The steps fit together as read, replace, write. WriteCrontab installs its
 * text as the whole table, so that text must still hold the rows that belong to others.
 */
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

}  // namespace

QString ReadCrontab() {
    QProcess p;
    RunCrontab(p, {QStringLiteral("-l")}, QByteArray());
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString::fromUtf8(out);
    // A missing crontab and a real failure both arrive here, and only the message tells them
    // apart.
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

QString ReplaceCrontabBlock(const QString& table, const QString& begin, const QString& end,
                            const QStringList& lines) {
    QStringList rows = table.split(QLatin1Char('\n'));
    // A table that ends with a line feed splits into a last empty row.
    const bool closed = table.isEmpty() || table.endsWith(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty row; keeping that row would add a blank line at
    // each rewrite.
    if (closed)
        rows.removeLast();

    QStringList block;
    if (!lines.isEmpty())
        block << begin << lines << end;

    // Remembers where the first old block stood, so the new one takes its place. Further blocks
    // with the same marker are removed, which leaves one.
    qsizetype at = -1;
    for (qsizetype i = 0; i < rows.size();) {
        if (rows[i] != begin) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < rows.size() && rows[j] != end)
            ++j;
        // A begin marker without its end takes only itself away.
        const qsizetype stop = j < rows.size() ? j + 1 : i + 1;
        // The next row moves up to i, so i must not advance here.
        rows.remove(i, stop - i);
        if (at < 0)
            at = i;
    }
    if (at < 0)
        at = rows.size();
    for (qsizetype k = 0; k < block.size(); ++k)
        rows.insert(at + k, block[k]);
    if (rows.isEmpty())
        return QString();
    return rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
