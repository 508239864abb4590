#pragma once

// A small tmpfs of its own, mounted on a fresh folder in the test's TMPDIR,
// so that a test can make a disk that is really full. Needs the right to
// mount (root, as CI runs); tests skip themselves without it.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

class SmallTmpfs {
  public:
    explicit SmallTmpfs(int kibibytes = 64) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/tmpfs.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            why_ = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        dir_ = pattern;
        const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0755";
        if (mount("tmpfs", dir_.constData(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("mount: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallTmpfs() {
        if (mounted_)
            umount2(dir_.constData(), MNT_DETACH);
        if (!dir_.isEmpty())
            rmdir(dir_.constData());
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it could not be mounted.
    const std::string& Why() const { return why_; }
    QString Path() const { return QFile::decodeName(dir_); }

    // Bytes that a file can still take.
    long long Free() const {
        struct statvfs s {};
        return statvfs(dir_.constData(), &s) == 0 ? (long long)s.f_bavail * s.f_frsize : -1;
    }

    // Fills the file system with a filler file until `bytes` are left free.
    bool LeaveFree(long long bytes) {
        const QByteArray filler = dir_ + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const QByteArray page(4096, 'f');
        while (Free() > bytes) {
            const long long extra = Free() - bytes;
            const size_t n = size_t(std::min<long long>(extra, page.size()));
            if (::write(fd, page.constData(), n) != ssize_t(n))
                break;
        }
        ::close(fd);
        return Free() == bytes;
    }

  private:
    QByteArray dir_;
    bool mounted_ = false;
    std::string why_;
};

// Skips the test when the file system cannot be mounted here.
#define SKIP_WITHOUT_TMPFS(disk) \
    if (!(disk).Mounted())       \
    GTEST_SKIP() << "cannot mount a tmpfs here: " << (disk).Why()
