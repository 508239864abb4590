#include "settings/WholeFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>

#include "settings/FileKind.h"

namespace {

constexpr const char* kTempMark = ".kavelin-tmp-";
constexpr int kTempRandomChars = 6;
constexpr int kNameMax = 255;
constexpr int kMaxLinkHops = 40;
constexpr int kMaxSuffix = 9999;

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The start of every temporary name for `name`, short enough that the whole
// temporary name still fits the file system's limit.
QByteArray TempPrefix(const QByteArray& name) {
    const qsizetype room = kNameMax - qsizetype(qstrlen(kTempMark)) - kTempRandomChars;
    return name.left(room) + kTempMark;
}

bool IsTempName(const char* entry, const QByteArray& prefix) {
    if (qstrncmp(entry, prefix.constData(), size_t(prefix.size())) != 0)
        return false;
    const char* rest = entry + prefix.size();
    for (int i = 0; i < kTempRandomChars; ++i) {
        const char c = rest[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return rest[kTempRandomChars] == '\0';
}

// Removes temporary files of `prefix` in `folder` whose writer is gone: a
// living writer holds an exclusive lock on its file until the rename.
void RemoveStaleTemps(const QByteArray& folder, const QByteArray& prefix) {
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (!IsTempName(entry->d_name, prefix))
            continue;
        const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
            unlinkat(dirFd, entry->d_name, 0);
        }
        close(fd);
    }
    closedir(dir);
}

// Follows symbolic links from `path` to the file they name. *exists is false
// when that file does not exist yet (it will be created); returns an errno.
int FollowLinks(QByteArray path, QByteArray* target, struct stat* st, bool* exists) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (lstat(path.constData(), st) != 0) {
            if (errno != ENOENT)
                return errno;
            *target = path;
            *exists = false;
            return 0;
        }
        if (!S_ISLNK(st->st_mode)) {
            *target = path;
            *exists = true;
            return 0;
        }
        QByteArray link(st->st_size > 0 ? qsizetype(st->st_size) + 1 : 4096, '\0');
        const ssize_t n = readlink(path.constData(), link.data(), size_t(link.size()));
        if (n < 0)
            return errno;
        if (n >= link.size())
            return ENAMETOOLONG;  // the link changed while it was read
        link.truncate(n);
        path = link.startsWith('/') ? link : FolderOf(path) + '/' + link;
    }
    return ELOOP;
}

// "name (n).ext" for the n-th try at a free name; n = 1 is the name itself.
QByteArray Candidate(const QByteArray& path, int n) {
    if (n == 1)
        return path;
    const qsizetype slash = path.lastIndexOf('/');
    qsizetype dot = path.lastIndexOf('.');
    if (dot <= slash + 1)
        dot = path.size();  // no extension (or a leading dot only)
    return path.left(dot) + " (" + QByteArray::number(n) + ')' + path.mid(dot);
}

bool WriteAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace

WholeFile::WholeFile(QString path, Mode mode) : path_(std::move(path)), mode_(mode) {
    final_ = path_;
}

WholeFile::~WholeFile() {
    if (!committed_)
        Discard();
}

bool WholeFile::Fail(const QString& file, int errorNumber) {
    return Fail(file + QStringLiteral(": ") + qt_error_string(errorNumber));
}

bool WholeFile::Fail(const QString& text) {
    if (error_.isEmpty())
        error_ = text;
    Discard();
    return false;
}

void WholeFile::Discard() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty())
        unlink(temp_.constData());
    temp_.clear();
    if (!reserved_.isEmpty())
        unlink(reserved_.constData());
    reserved_.clear();
}

bool WholeFile::Open() {
    if (path_.isEmpty())
        return Fail(QStringLiteral("no file name given"));
    const QByteArray given = QFile::encodeName(path_);
    if (given.endsWith('/'))
        return Fail(path_, EISDIR);

    QByteArray target = given;
    struct stat old {};
    bool exists = false;
    if (mode_ == Mode::Replace) {
        if (const int err = FollowLinks(given, &target, &old, &exists))
            return Fail(path_, err);
        if (exists && !S_ISREG(old.st_mode)) {
            return Fail(QStringLiteral("%1: is %2, not a regular file; it was left as it is")
                            .arg(path_, FileKindText(old.st_mode)));
        }
        // Writable as a file, not only replaceable through its folder.
        if (exists && access(target.constData(), W_OK) != 0)
            return Fail(path_, errno);
    } else {
        for (int n = 1;; ++n) {
            if (n > kMaxSuffix)
                return Fail(path_, EEXIST);
            const QByteArray name = Candidate(given, n);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                close(fd);
                reserved_ = target = name;
                break;
            }
            if (errno != EEXIST)
                return Fail(QFile::decodeName(name), errno);
        }
    }
    final_ = QFile::decodeName(target);

    const QByteArray folder = FolderOf(target);
    const QByteArray prefix = TempPrefix(NameOf(given));
    RemoveStaleTemps(folder, prefix);
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; fd_ < 0; ++attempt) {
        QByteArray name = folder + '/' + prefix;
        for (int i = 0; i < kTempRandomChars; ++i)
            name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            return Fail(final_, errno);
        }
        // A cleaner of another process may have caught the file before the
        // lock was taken; it unlinks it then, so another name is taken. A file
        // system without locks has no cleaners to fear.
        struct stat st {};
        const bool caught = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if ((caught || (fstat(fd, &st) == 0 && st.st_nlink == 0)) && attempt < 100) {
            close(fd);
            continue;
        }
        fd_ = fd;
        temp_ = name;
    }
    if (exists) {
        // The new file keeps the mode and, where allowed, the owner of the old.
        fchmod(fd_, old.st_mode & 07777);
        [[maybe_unused]] const int owned = fchown(fd_, old.st_uid, old.st_gid);
    }
    return true;
}

bool WholeFile::Write(const char* data, qsizetype size) {
    if (fd_ < 0)
        return Fail(final_, EBADF);
    if (!WriteAll(fd_, data, size))
        return Fail(final_, errno);
    return true;
}

bool WholeFile::Commit() {
    if (fd_ < 0)
        return Fail(final_, EBADF);
    if (fsync(fd_) != 0)
        return Fail(final_, errno);
    // The close is checked before the rename, but the lock that keeps
    // cleaners away must last until after it: a duplicate holds it.
    const int lockFd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lockFd < 0)
        return Fail(final_, errno);
    const int fd = fd_;
    fd_ = lockFd;
    if (close(fd) != 0)
        return Fail(final_, errno);
    const QByteArray target = mode_ == Mode::NewName ? reserved_ : QFile::encodeName(final_);
    if (::rename(temp_.constData(), target.constData()) != 0)
        return Fail(final_, errno);
    close(fd_);
    fd_ = -1;
    temp_.clear();
    reserved_.clear();
    committed_ = true;
    // The rename is done and cannot be taken back; syncing the folder only
    // makes it outlast a crash, so its failure is no reason to report one.
    const int dirFd = ::open(FolderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

QString WriteWholeFile(const QString& path, const QByteArray& bytes) {
    WholeFile file(path);
    if (file.Open() && file.Write(bytes) && file.Commit())
        return QString();
    return file.Error();
}
