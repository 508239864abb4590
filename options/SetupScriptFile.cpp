/*
 * Replaces a script file in one step: the bytes go into a temporary file in the target's folder,
 * are flushed, and only then renamed over the target. Failures travel as errno values; the first
 * one skips the steps after it except the close, and the temporary file is removed.
 */
#include "options/SetupScriptFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

QString Reason(int error) {
    return QString::fromStdString(std::system_category().message(error));
}

bool WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        // A signal can interrupt the call before a byte was written; the same range is then tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A count of zero sets no errno, but the caller takes its reason from there.
            if (n == 0)
                errno = EIO;
            return false;
        }
        // A write may take fewer bytes than asked: if 600 of 1000 went out, the next pass sends
        // the remaining 400.
        data += n;
        left -= n;
    }
    return true;
}

// A new file beside the target, created exclusively; -1 with errno set on failure.
int CreateTemporary(const QString& folder, const QString& name, QByteArray* tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder + QStringLiteral("/.") + name + QLatin1Char('.') +
                                  QString::number(QRandomGenerator::global()->generate64(), 36) +
                                  QStringLiteral(".tmp");
        *tempPath = QFile::encodeName(candidate);
        const int fd = ::open(tempPath->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already in use is worth another random one; any other error goes back with
        // errno intact.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The rename is a change to the folder, so the folder needs a flush of its own. Returns 0 or the
// error code.
int SyncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;  // EINVAL: cannot be synced
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

}  // namespace

QString WriteSetupScript(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    struct stat old {};
    // lstat looks at a link itself, so a link to a regular file is refused as well.
    const bool replacing = ::lstat(target.constData(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        return QStringLiteral("Not a regular file");
    if (!replacing && errno != ENOENT)
        return Reason(errno);

    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    QByteArray temp;
    const int fd = CreateTemporary(folder, info.fileName(), &temp);
    if (fd < 0)
        return Reason(errno);

    int error = 0;
    // The new file takes over the old one's permission bits before it appears under the target
    // name.
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && !WriteAll(fd, bytes))
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return Reason(error);
    }
    if (const int syncError = SyncFolder(QFile::encodeName(folder)))
        return QStringLiteral("Written, but not yet safe on disk: ") + Reason(syncError);
    return QString();
}
