/*
 * Finds the tasks folder and serialises work on it with flock on a ".lock" file inside it, held
 * from the end of the constructor until the destructor closes the descriptor.
 */
#include "scheduling/TaskFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "scheduling/SchedulerError.h"
#include "settings/Paths.h"

QString DefaultTasksFolder() {
    const QString folder = DataFolder() + QStringLiteral("/tasks");
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    // mkdir fails when the folder exists already, so its result is ignored and this test decides.
    // It makes only the last level: the data folder must be there first.
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString TasksFolderFor(const QString& dataHome) {
    const QString base = QDir::isAbsolutePath(dataHome)
                             ? dataHome
                             : QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Brondel/KAVELIN/tasks"));
}

TaskFolderLock::TaskFolderLock(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.lock"));
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw SchedulerError(
            SchedulerErrors::kAccessDenied,
            QStringLiteral("Cannot open %1: %2")
                .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno))));
    int rc = 0;
    do {
        rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // The error text is taken before close, which may overwrite errno. The descriptor is
        // closed here because a destructor does not run for an object whose constructor throws.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd_);
        throw SchedulerError(
            SchedulerErrors::kAccessDenied,
            QStringLiteral("Cannot lock %1: %2").arg(QFile::decodeName(path), why));
    }
}

TaskFolderLock::~TaskFolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}
