#include "periphery/HelpPage.h"

#include <QDir>
#include <QFileInfo>

#include "settings/Paths.h"

QString HelpPagePath() {
    const QDir exeDir(CommandFolder());
    const QString installed =
        QDir::cleanPath(exeDir.filePath(QStringLiteral("../share/kavelin/Help/Help.htm")));
    if (QFileInfo::exists(installed))
        return installed;
    // A build tree has the CMake cache one level above bin/ and tests/.
    if (QFileInfo::exists(exeDir.filePath(QStringLiteral("../CMakeCache.txt"))))
        return QStringLiteral(KAVELIN_SOURCE_DIR "/docs/Help/Help.htm");
    return installed;
}
