// A hive that another program holds locked, and one in a read-only folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include "FreshHive.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"
#include "settings/RegFile.h"
#include "settings/modRegistry.h"
#include "tests/HiveLock.h"
#include "tests/SmallTmpfs.h"

namespace {

using HiveAccess = FreshHive;

const QString kRoot = QLatin1String(kRootKey);

TEST_F(HiveAccess, LockedHiveIsReadAndAWriteSaysTheStoreIsBusy) {
    CheckVersion();
    ProfileSettings p = NewProfile();
    p.QueueManager = "QMLOCK";
    ASSERT_TRUE(SaveProfile(p, "Locked"));
    const QString reg = QDir::tempPath() + "/in.reg";
    // Written while the hive is still free, so the import below has a good file and can fail only
    // because of the lock.
    ASSERT_TRUE(ExportSettings(reg, nullptr));
    // Drops this process's own connection, so the reads below have to open the hive while the
    // other program holds it.
    Hive::Close();

    HiveLock holder(Hive::FileName());
    ASSERT_TRUE(holder.Locked());
    // Reading needs no write lock.
    QString exportError;
    EXPECT_TRUE(ExportSettings(QDir::tempPath() + "/while-locked.reg", &exportError))
        << exportError.toStdString();
    EXPECT_EQ(LoadProfile("Locked")->QueueManager.trimmed(), "QMLOCK");

    QElapsedTimer waited;
    waited.start();
    QString error;
    EXPECT_FALSE(ImportSettings(reg, &error));
    // A little under the 10 seconds that the message names, to leave room for inexact timers.
    EXPECT_GE(waited.elapsed(), 9000);  // the store is waited for first
    EXPECT_EQ(error, reg + ": the settings store " + Hive::FileName() +
                         " is busy: another program has held it locked for 10 seconds; "
                         "nothing was imported");
}

// A configuration folder of its own on a tmpfs, that Seal() makes read-only.
// The test's own folder is back in force afterwards.
class ConfigOnTmpfs {
  public:
    // disk is declared before saved_, so the tmpfs is set up by the time the body asks for its
    // path. The hive is closed after the switch so that the next use opens the file in the new
    // folder.
    ConfigOnTmpfs() : saved_(qEnvironmentVariable("XDG_CONFIG_HOME")) {
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(disk.Path()).constData(), 1);
        Hive::Close();
    }
    ~ConfigOnTmpfs() {
        // This body runs before the members are destroyed, so no hive file is open on the tmpfs
        // when disk goes away.
        Hive::Close();
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(saved_).constData(), 1);
    }
    bool Seal() {
        // Linux refuses to make a mount read-only while a file on it is open for writing, so the
        // hive has to be closed first. On failure errno still holds the reason, which the tests
        // print.
        Hive::Close();
        return mount(nullptr, QFile::encodeName(disk.Path()).constData(), nullptr,
                     MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    SmallTmpfs disk{1024};

  private:
    QString saved_;
};

TEST_F(HiveAccess, ReadOnlyFolderIsReadAndSaysSettingsCannotBeSaved) {
    ConfigOnTmpfs config;
    SKIP_WITHOUT_TMPFS(config.disk);
    CheckVersion();
    AppSettings s = NewSettings();
    s.SMTPServer = "mail.stored";
    SaveSettings(s);
    ProfileSettings p = NewProfile();
    p.MeasureWaitInterval = 4321;
    ASSERT_TRUE(SaveProfile(p, "Stored"));
    ASSERT_TRUE(config.Seal()) << std::strerror(errno);

    // Declared outside the lambda because it returns nothing to CaptureStderr; the checks are made
    // once standard error is back in place.
    std::optional<AppSettings> loaded;
    std::optional<ProfileSettings> profile;
    const QString err = CaptureStderr([&] {
        loaded = LoadSettings();
        profile = LoadProfile("Stored");
        // The write has no result to check here: that it failed shows in the unchanged value and
        // in the message.
        SaveRegValue(kRoot, "SMTPServer", "changed", REG_SZ);
    });
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->SMTPServer.trimmed(), "mail.stored");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->MeasureWaitInterval, 4321);
    EXPECT_EQ(TrimBlanks(GetRegValue(kRoot, "SMTPServer", "")), "mail.stored");
    // Comparing the whole output also proves that the message comes once, although two loads and a
    // write touched the hive.
    EXPECT_EQ(err, "kavelin: the settings hive " + Hive::FileName() +
                       " is read-only: settings are read but cannot be saved\n")
        << err.toStdString();
}

TEST_F(HiveAccess, ImportIntoAReadOnlyHiveIsRefused) {
    CheckVersion();
    const QString reg = QDir::tempPath() + "/ro.reg";
    // Exported from the usual folder before the switch, so the file to import does not lie on the
    // sealed tmpfs.
    ASSERT_TRUE(ExportSettings(reg, nullptr));
    ConfigOnTmpfs config;
    SKIP_WITHOUT_TMPFS(config.disk);
    // Called a second time because the folder, and with it the hive, is now a different one.
    CheckVersion();
    ASSERT_TRUE(config.Seal()) << std::strerror(errno);
    QString error;
    bool ok = true;
    // The captured text is dropped on purpose: what counts is the reason handed back in error.
    CaptureStderr([&] { ok = ImportSettings(reg, &error); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, reg + ": the settings hive " + Hive::FileName() +
                         " is read-only: settings are read but cannot be saved; "
                         "nothing was imported");
}

TEST_F(HiveAccess, AFifoOrADeviceUnderTheHivesNameIsNoHive) {
    const QString file = Hive::FileName();
    const std::pair<const char*, const char*> cases[] = {{"fifo", "a FIFO"},
                                                         {"/dev/zero", "a character device"}};
    for (const auto& [what, kind] : cases) {
        SCOPED_TRACE(what);
        // Removes the fifo or link of the case before, as mkfifo and symlink fail on a name that
        // exists.
        Reset();
        if (QByteArray(what) == "fifo")
            ASSERT_EQ(mkfifo(QFile::encodeName(file), 0600), 0);
        else
            ASSERT_EQ(symlink(what, QFile::encodeName(file)), 0);
        // Apart, so that an open that waits fails the test instead of hanging it.
        auto load = std::async(std::launch::async, [] {
            std::optional<AppSettings> loaded;
            const QString err = CaptureStderr([&] { loaded = LoadSettings(); });
            return std::make_pair(loaded.has_value(), err);
        });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "opening the hive blocked";
            // Opening a FIFO for reading waits until somebody opens it for writing, so this open
            // releases the stuck thread. It has to finish, because the future of std::async waits
            // for its thread when destroyed.
            const int writer = ::open(QFile::encodeName(file), O_WRONLY);  // lets it go
            load.wait();
            ::close(writer);
            continue;
        }
        const auto [loaded, err] = load.get();
        EXPECT_EQ(err, "kavelin: cannot open the settings hive " + file + ": is " + kind +
                           ", not a regular file\n");
        // Left where it is: it is no database that could be moved aside.
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot),
                  QStringList{"registry.db"});
        Hive::Close();
    }
    // TearDown only closes the hive, so the last link has to be removed here.
    Reset();
}

}  // namespace
