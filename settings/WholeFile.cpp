#include "settings/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>

#include "fileio/FileKind.h"
#include "fileio/UniqueFd.h"

namespace {

constexpr const char* kTempMark = ".kavelin-tmp-";
constexpr int kTempRandomChars = 6;
constexpr int kNameMax = 255;
constexpr int kMaxSuffix = 9999;

QString Decoded(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

// The start of every temporary name for `name`, short enough that the whole
// temporary name still fits the file system's limit.
QByteArray TempPrefix(const QByteArray& name) {
    const qsizetype room = kNameMax - qsizetype(qstrlen(kTempMark)) - kTempRandomChars;
    return name.left(room) + kTempMark;
}

bool RandomPart(const char* rest) {
    for (int i = 0; i < kTempRandomChars; ++i) {
        const char c = rest[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return rest[kTempRandomChars] == '\0';
}

// A temporary name for `prefix`, or for any name when prefix is empty.
bool IsTempName(const char* entry, const QByteArray& prefix) {
    if (prefix.isEmpty()) {
        const char* mark = strstr(entry, kTempMark);
        while (mark && !RandomPart(mark + qstrlen(kTempMark)))
            mark = strstr(mark + 1, kTempMark);
        return mark && mark != entry;
    }
    return qstrncmp(entry, prefix.constData(), size_t(prefix.size())) == 0 &&
           RandomPart(entry + prefix.size());
}

// Removes temporary files of `prefix` in `folder` that are this user's and
// whose writer is gone: a living writer holds an exclusive lock on its file
// until its rename is done.
void RemoveStaleTemps(int folder, const QByteArray& prefix) {
    const int listFd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    const uid_t self = geteuid();
    while (const dirent* entry = readdir(dir)) {
        if (!IsTempName(entry->d_name, prefix))
            continue;
        UniqueFd fd(openat(listFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.Valid())
            continue;
        struct stat held {};
        struct stat named {};
        if (fstat(fd.Get(), &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == self &&
            flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 &&
            fstatat(listFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
            unlinkat(listFd, entry->d_name, 0);
        }
    }
    closedir(dir);
}

// "name (n).ext" for the n-th try at a free name; n = 1 is the name itself.
std::string Candidate(const std::string& name, int n) {
    if (n == 1)
        return name;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = name.size();  // no extension (or a leading dot only)
    return name.substr(0, dot) + " (" + std::to_string(n) + ')' + name.substr(dot);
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

// The mode a replacing file takes over from the old one.
mode_t KeptMode(const struct stat& old) {
    mode_t mode = old.st_mode & 0777;
    if (old.st_uid != geteuid())
        mode &= ~mode_t(S_IWGRP | S_IWOTH);
    return mode;
}

}  // namespace

WholeFile::WholeFile(QString path, Mode mode, Permissions permissions)
    : path_(std::move(path)), mode_(mode), permissions_(permissions) {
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
        unlinkat(target_.folder.Get(), temp_.constData(), 0);
    temp_.clear();
}

bool WholeFile::Open() {
    if (path_.isEmpty())
        return Fail(QStringLiteral("no file name given"));
    const std::string given = QFile::encodeName(path_).toStdString();
    if (given.ends_with('/'))
        return Fail(path_, EISDIR);
    WalkResult walk = PlaceName(given, &target_);
    struct stat old {};
    bool exists = false;
    // A new name is only ever made, never looked through.
    if (walk.Ok() && mode_ == Mode::Replace)
        walk = FollowLinks(&target_, &old, &exists);
    if (!walk.Ok())
        return Fail(Decoded(walk.Message(given)));
    if (exists && !S_ISREG(old.st_mode)) {
        return Fail(QStringLiteral("%1: is %2, not a regular file; it was left as it is")
                        .arg(path_, QLatin1String(FileKindText(old.st_mode))));
    }
    // Writable as a file, not only replaceable through its folder.
    if (exists && faccessat(target_.folder.Get(), target_.name.c_str(), W_OK, AT_EACCESS) != 0)
        return Fail(path_, errno);
    final_ = Decoded(target_.Shown());

    RemoveStaleTemps(target_.folder.Get(), TempPrefix(QByteArray::fromStdString(target_.name)));
    if (!CreateTemp())
        return false;
    if (exists && permissions_ == Permissions::Usual) {
        // Keeping the mode is a courtesy: a file system without modes still
        // gets the file. The owner is the writer's; the group is kept where
        // the old file was the writer's own and its group is allowed.
        (void)fchmod(fd_, KeptMode(old));
        if (old.st_uid == geteuid() && fchown(fd_, uid_t(-1), old.st_gid) != 0) {
            // The group is a courtesy too: the file gets the writer's own.
        }
    }
    return true;
}

bool WholeFile::CreateTemp() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QByteArray prefix = TempPrefix(QByteArray::fromStdString(target_.name));
    const mode_t createMode = permissions_ == Permissions::OwnerOnly ? 0600 : 0666;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        QByteArray name = prefix;
        for (int i = 0; i < kTempRandomChars; ++i)
            name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        const int fd = openat(target_.folder.Get(), name.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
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
    return true;
}

bool WholeFile::Write(const char* data, qsizetype size) {
    if (fd_ < 0)
        return Fail(final_, EBADF);
    if (!WriteAll(fd_, data, size))
        return Fail(final_, errno);
    return true;
}

// Moves the whole temporary file to the first free name in one step, so a
// name is never taken by anything less than the whole file, whenever the
// process is killed. Without RENAME_NOREPLACE, a hard link does the same
// (a kill between the link and the unlink leaves a stale temporary file,
// which the next run removes); without hard links either (FAT), an empty
// file holds the name until the rename.
bool WholeFile::TakeFreeName() {
    const int folder = target_.folder.Get();
    enum { NoReplace, HardLink, Reserve } way = NoReplace;
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const std::string name = Candidate(target_.name, n);
        int rc = -1;
        if (way == NoReplace) {
            rc = renameat2(folder, temp_.constData(), folder, name.c_str(), RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS))
                way = HardLink;
        }
        if (way == HardLink) {
            rc = linkat(folder, temp_.constData(), folder, name.c_str(), 0);
            if (rc == 0)
                unlinkat(folder, temp_.constData(), 0);
            else if (errno == EPERM || errno == EOPNOTSUPP)
                way = Reserve;
        }
        if (way == Reserve) {
            UniqueFd reserved(openat(folder, name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            rc = reserved.Valid() ? renameat(folder, temp_.constData(), folder, name.c_str()) : -1;
            if (reserved.Valid() && rc != 0) {
                const int why = errno;
                unlinkat(folder, name.c_str(), 0);
                errno = why;
            }
        }
        if (rc == 0) {
            final_ = Decoded(PlacedName{UniqueFd(), name, target_.folderShown}.Shown());
            return true;
        }
        if (errno != EEXIST)
            return Fail(Decoded(PlacedName{UniqueFd(), name, target_.folderShown}.Shown()), errno);
    }
    return Fail(final_, EEXIST);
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
    const int folder = target_.folder.Get();
    if (mode_ == Mode::NewName) {
        if (!TakeFreeName())
            return false;
    } else if (renameat(folder, temp_.constData(), folder, target_.name.c_str()) != 0) {
        return Fail(final_, errno);
    }
    close(fd_);
    fd_ = -1;
    temp_.clear();
    committed_ = true;
    // The rename is done and cannot be taken back; syncing the folder only
    // makes it outlast a crash, so its failure is no reason to report one.
    const int dirFd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

QString WriteWholeFile(const QString& path, const QByteArray& bytes,
                       WholeFile::Permissions permissions) {
    WholeFile file(path, WholeFile::Mode::Replace, permissions);
    if (file.Open() && file.Write(bytes) && file.Commit())
        return QString();
    return file.Error();
}

void RemoveStaleTemporaryFiles(const QString& folder) {
    PlacedName at;
    if (!PlaceName(QFile::encodeName(folder).toStdString() + "/", &at).Ok())
        return;
    RemoveStaleTemps(at.folder.Get(), QByteArray());
}
