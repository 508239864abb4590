#include "scheduling/CrontabLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "scheduling/SchedulerError.h"

namespace {

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void Refuse(const QString& text) {
    throw SchedulerError(SchedulerErrors::kAccessDenied, text);
}

QString Folder() {
    struct stat st {};
    if (::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode))
        return QStringLiteral("/run/lock");
    return QStringLiteral("/tmp");
}

// A folder where others may write must be sticky, so that nobody but the
// owner can rename or remove the lock file there.
void CheckFolder(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        Refuse(QStringLiteral("Cannot use %1 for the crontab lock: %2").arg(folder, ErrorText(errno)));
    if ((st.st_uid != 0 && st.st_uid != ::geteuid()) ||
        ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)))
        Refuse(QStringLiteral("%1 lets other users replace the crontab lock: refused").arg(folder));
}

}  // namespace

QString CrontabLock::Path() {
    return Folder() + QStringLiteral("/kavelin-crontab-%1.lock").arg(::getuid());
}

CrontabLock::CrontabLock() {
    const QString path = Path();
    CheckFolder(Folder());
    // Opened for reading only and never written: whatever it is, nothing in
    // it changes. O_NONBLOCK: a FIFO put there does not block the open.
    fd_ = ::open(QFile::encodeName(path).constData(),
                 O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0)
        Refuse(QStringLiteral("Cannot open the crontab lock %1: %2").arg(path, ErrorText(errno)));
    struct stat st {};
    QString wrong;
    if (::fstat(fd_, &st) != 0)
        wrong = ErrorText(errno);
    else if (!S_ISREG(st.st_mode))
        wrong = QStringLiteral("it is not a regular file");
    else if (st.st_uid != ::geteuid())
        wrong = QStringLiteral("it belongs to user id %1").arg(st.st_uid);
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        wrong = QStringLiteral("group or others may write it");
    if (!wrong.isEmpty()) {
        ::close(fd_);
        Refuse(QStringLiteral("The crontab lock %1 cannot be trusted: %2").arg(path, wrong));
    }
    int rc = 0;
    do {
        rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const QString why = ErrorText(errno);
        ::close(fd_);
        Refuse(QStringLiteral("Cannot lock %1: %2").arg(path, why));
    }
}

CrontabLock::~CrontabLock() {
    if (fd_ >= 0)
        ::close(fd_);
}
