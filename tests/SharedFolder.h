#pragma once

// A folder like /tmp (sticky, world-writable, root's) that a second user can
// reach, and a way to act as that user (uid and gid 65534, no groups), for
// tests of what another local user can make the program do.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

inline constexpr uid_t kOtherUid = 65534;

// Runs `args` as the other user through setpriv; its exit status, -1 when it
// could not run.
inline int AsOtherUser(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("setpriv"),
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// A symbolic link `link` -> `target` that the other user made.
inline void PlantLink(const QString& target, const QString& link) {
    ASSERT_EQ(AsOtherUser({"ln", "-s", target, link}), 0) << link.toStdString();
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(link), &st), 0);
    ASSERT_EQ(st.st_uid, kOtherUid);
}

class SharedFolder {
  public:
    // mode 01777 is /tmp's; 0777 makes a world-writable folder without the
    // sticky bit.
    explicit SharedFolder(mode_t mode = 01777) {
        QByteArray pattern = "/tmp/kavelin-shared.XXXXXX";
        if (mkdtemp(pattern.data()) && chmod(pattern.constData(), mode) == 0)
            path_ = QFile::decodeName(pattern);
    }
    ~SharedFolder() {
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    bool Made() const { return !path_.isEmpty(); }
    const QString& Path() const { return path_; }
    QString In(const QString& name) const { return path_ + QLatin1Char('/') + name; }

  private:
    QString path_;
};

// Skips a test that needs root (to be the writer another user attacks) and
// setpriv.
#define SKIP_WITHOUT_SECOND_USER()                                        \
    do {                                                                  \
        if (geteuid() != 0)                                               \
            GTEST_SKIP() << "needs root to act as a second user";         \
        if (AsOtherUser({"true"}) != 0)                                   \
            GTEST_SKIP() << "setpriv cannot act as uid 65534 here";       \
    } while (0)
