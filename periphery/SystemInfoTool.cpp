/*
 * Looks for an installed system information program by trying a fixed list of names.
 */
#include "periphery/SystemInfoTool.h"

#include <QStandardPaths>

QStringList SystemInfoPrograms() {
    return {QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"), QStringLiteral("kinfocenter"),
            QStringLiteral("gnome-system-monitor"), QStringLiteral("mate-system-monitor")};
}

QString FindSystemInfoProgram(const QStringList& searchPaths) {
    // Names form the outer loop, so hardinfo2 in the last folder wins over hardinfo in the first.
    for (const QString& name : SystemInfoPrograms()) {
        const QString found = QStandardPaths::findExecutable(name, searchPaths);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}
