/*
 * Checks with real processes that the hive keeps every write and never shows a half-written
 * profile. One test forks several writers, holds them at a pipe, lets them go together and then
 * counts what they left; the other reads a profile over and over while a child rewrites it. In
 * both the hive is closed before fork(), and each process opens its own connection on its next
 * access.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FreshHive.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"
#include "settings/modRegistry.h"

namespace {

using ConcurrentHive = FreshHive;

// Three writers with 150 rounds each leave 450 values and 450 subkeys under the shared key, and 20
// profiles each make 60.
constexpr int kWriters = 3;
constexpr int kValues = 150;
constexpr int kProfiles = 20;

const QString kShared = QLatin1String(kRootKey) + "Shared";

// One writer process: values into a key all writers share, new keys beside
// each other, and whole profiles. Exits non-zero when any write failed.
[[noreturn]] void Writer(int id, int startFd) {
    // Blocks until the parent sends a byte. If the parent closes the pipe without sending, read
    // returns 0 and the child gives up with 10.
    char go = 0;
    if (::read(startFd, &go, 1) != 1)
        ::_exit(10);
    int failures = 0;
    for (int i = 0; i < kValues; ++i) {
        HKEY key;
        // CreateKey is called in every round though the key soon exists, so the writers also
        // compete in opening it.
        int32_t rc = Hive::CreateKey(HKEY_CURRENT_USER, kShared, &key);
        if (rc == ERROR_SUCCESS)
            rc = SetRegValue(key, QString("w%1_%2").arg(id).arg(i), REG_SZ, QString::number(i));
        if (rc == ERROR_SUCCESS)
            rc = Hive::CreateKey(HKEY_CURRENT_USER, kShared + QString("\\k%1_%2").arg(id).arg(i),
                                 &key);
        if (rc != ERROR_SUCCESS)
            ++failures;
    }
    for (int i = 0; i < kProfiles; ++i) {
        ProfileSettings p = NewProfile();
        p.QueueManager = QString("QM%1").arg(id);
        p.NoOfPUT_GET = int16_t(i);
        SaveProfile(p, QString("P%1_%2").arg(id).arg(i));
    }
    // _exit runs no destructors or exit handlers, which keeps the child out of the test
    // framework's shutdown, so the hive has to be closed by hand.
    Hive::Close();
    ::_exit(failures == 0 ? 0 : 1);
}

TEST_F(ConcurrentHive, WritersInSeveralProcessesLoseNothing) {
    CheckVersion();  // the file exists, in WAL mode, before the writers start
    Hive::Close();   // no connection may cross fork()

    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int id = 0; id < kWriters; ++id) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            // Writer does not return, so a child never goes on with the loop to fork children of
            // its own.
            Writer(id, start[0]);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    // One byte for each writer, as each reads exactly one.
    const char go[kWriters] = {};
    ASSERT_EQ(::write(start[1], go, kWriters), kWriters);  // release all at once
    ::close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer saw a failed write";
    }

    HKEY shared;
    ASSERT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, kShared, &shared), ERROR_SUCCESS);
    std::vector<RegValue> values;
    ASSERT_EQ(Hive::Values(shared, &values), ERROR_SUCCESS);
    EXPECT_EQ(values.size(), size_t(kWriters * kValues));
    int keys = 0;
    QString name;
    while (Hive::EnumKey(shared, keys, 256, &name) == ERROR_SUCCESS)
        ++keys;
    EXPECT_EQ(keys, kWriters * kValues);
    for (int id = 0; id < kWriters; ++id) {
        for (int i = 0; i < kProfiles; ++i) {
            // Names and contents both carry the writer's id and the round, so a profile that
            // received another one's data is noticed.
            const auto p = LoadProfile(QString("P%1_%2").arg(id).arg(i));
            ASSERT_TRUE(p.has_value());
            EXPECT_EQ(p->QueueManager.trimmed(), QString("QM%1").arg(id));
            EXPECT_EQ(p->NoOfPUT_GET, i);
        }
    }
    EXPECT_EQ(ListProfiles().size(), kWriters * kProfiles + 1);  // + "Shared"
}

// Two records that differ in every field a reader could mix up.
ProfileSettings Variant(int v) {
    ProfileSettings p = NewProfile();
    p.QueueManager = QString("QM%1").arg(v);
    p.SenderQueue = QString("OUT%1").arg(v);
    p.WaitInterval = int16_t(10 + v);
    p.PingTimeout = 100 + v;
    p.PingAddress = QString("host%1").arg(v);
    return p;
}

TEST_F(ConcurrentHive, ReaderNeverSeesHalfASavedProfile) {
    CheckVersion();
    SaveProfile(Variant(0), "Busy");
    Hive::Close();

    constexpr int kRounds = 60;
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Saves variants 1, 0, 1 and so on; round 60 is even, so variant 0 is left at the end.
        for (int i = 1; i <= kRounds; ++i)
            SaveProfile(Variant(i % 2), "Busy");
        Hive::Close();
        ::_exit(0);
    }
    int mixed = 0;
    int failed = 0;
    // The 180 loads are not synchronised with the writer. A torn save, say QM1 together with OUT0,
    // equals neither variant and is counted as mixed; a profile missing between two steps of a
    // save counts as failed.
    for (int i = 0; i < kRounds * 3; ++i) {
        const auto p = LoadProfile("Busy");
        if (!p) {
            ++failed;
        } else if (*p != Variant(0) && *p != Variant(1)) {
            ++mixed;
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(*LoadProfile("Busy"), Variant(kRounds % 2));
}

}  // namespace
