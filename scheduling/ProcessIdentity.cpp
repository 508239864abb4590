#include "scheduling/ProcessIdentity.h"

#include <QFile>
#include <QList>

namespace {

// The fields after the command name, which may itself hold blanks and ")".
QList<QByteArray> StatFields(int64_t pid) {
    if (pid <= 0)
        return {};
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = f.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    return text.mid(close + 2).split(' ');
}

}  // namespace

uint64_t ProcessStartTime(int64_t pid) {
    // After the name: state is field 3, the start time field 22.
    const QList<QByteArray> fields = StatFields(pid);
    if (fields.size() < 20)
        return 0;
    return fields[19].toULongLong();
}

bool ProcessAlive(int64_t pid, uint64_t startTime) {
    const QList<QByteArray> fields = StatFields(pid);
    if (fields.size() < 20 || startTime == 0)
        return false;
    if (fields[0] == "Z" || fields[0] == "X")
        return false;
    return fields[19].toULongLong() == startTime;
}
