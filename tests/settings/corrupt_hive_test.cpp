/*
 * Checks what happens when the hive file is damaged or its folder cannot be used. Damaged files of
 * several kinds are put in place while the hive is closed; the next access has to move the file
 * aside, report it on standard error and carry on with a new hive. For a folder that cannot exist,
 * reads and writes have to fail with a single message.
 */
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

#include <QDir>
#include <QTemporaryFile>

#include "FreshHive.h"
#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "settings/modRegistry.h"

namespace {

using CorruptHive = FreshHive;

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // The assertion leaves only this function, which is why it returns nothing; the calling test
    // goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A real hive with enough data for several pages, whose second page is
// overwritten.
QByteArray DamagedHive() {
    // 200 values of 100 characters are over 20,000 bytes, well past the three pages of 4096 bytes
    // checked below.
    for (int i = 0; i < 200; ++i)
        SaveRegValue(QString("SOFTWARE\\Fill\\K%1").arg(i), "v", QString(100, 'x'), REG_SZ);
    Hive::Close();  // checkpoints the log into the file
    QByteArray bytes = ReadAll(Hive::FileName());
    EXPECT_GT(bytes.size(), 3 * 4096);
    // Bytes 4096 to 8191 are the second page. The first, with the file header, stays whole, so the
    // file still passes for a database until its contents are read.
    for (int i = 4096; i < 2 * 4096; ++i)
        bytes[i] = char(0xA5);
    return bytes;
}

TEST_F(CorruptHive, UnreadableFileIsMovedAsideAndAFreshHiveStarts) {
    struct Case {
        const char* name;
        QByteArray (*bytes)();
    };
    // The contents come from functions, not ready-made bytes, because DamagedHive fills the live
    // hive and may run only after Reset has emptied it.
    const Case cases[] = {
        {"text", [] { return QByteArray("this is not a database\n").repeated(200); }},
        {"bad header",
         [] { return QByteArray("SQLite format 3\0", 16) + QByteArray(5000, '\x7f'); }},
        {"damaged page", DamagedHive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // The case before left its own moved file here, and exactly one is expected below.
        for (const QString& old : QDir(ConfigFolder()).entryList({"registry.db.corrupt-*"}))
            QFile::remove(ConfigFolder() + "/" + old);
        const QByteArray broken = c.bytes();
        Hive::Close();
        // A log left over from the old hive could be taken as belonging to the planted file.
        QFile::remove(Hive::FileName() + "-wal");
        Write(Hive::FileName(), broken);

        QString value;
        const QString err = CaptureStderr([&] {
            SaveRegValue(QLatin1String(kRootKey), "ActiveProfile", "after", REG_SZ);
            value = GetRegValue(QLatin1String(kRootKey), "ActiveProfile", "");
        });
        EXPECT_EQ(value, "after");

        const QStringList aside = QDir(ConfigFolder()).entryList({"registry.db.corrupt-*"});
        ASSERT_EQ(aside.size(), 1) << err.toStdString();
        const QString asidePath = ConfigFolder() + "/" + aside[0];
        // The moved file must equal the planted one byte for byte, so the user's data can still be
        // rescued from it.
        EXPECT_EQ(ReadAll(asidePath), broken);
        EXPECT_TRUE(err.contains(Hive::FileName())) << err.toStdString();
        EXPECT_TRUE(err.contains(asidePath)) << err.toStdString();

        // The new hive is a working database that a later process opens quietly.
        Hive::Close();
        const QString again = CaptureStderr(
            [&] { value = GetRegValue(QLatin1String(kRootKey), "ActiveProfile", ""); });
        EXPECT_EQ(value, "after");
        EXPECT_TRUE(again.isEmpty()) << again.toStdString();
    }
}

TEST_F(CorruptHive, UnusableFolderFailsQuietlyAfterOneMessage) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString blocked = config + "/blocked";
    // A plain file stands where a folder is needed, so the hive's folder cannot be made under it,
    // whatever rights the user has.
    Write(blocked, "a file where the folder should be");
    Hive::Close();
    ::setenv("XDG_CONFIG_HOME", blocked.toLocal8Bit().constData(), 1);

    // Starts out filled, so only a LoadSettings that ran and failed can leave it without a value.
    std::optional<AppSettings> loaded = NewSettings();
    QString value = "unset";
    const QString err = CaptureStderr([&] {
        SaveRegValue(QLatin1String(kRootKey), "ActiveProfile", "x", REG_SZ);
        value = GetRegValue(QLatin1String(kRootKey), "ActiveProfile", "dflt");
        loaded = LoadSettings();
    });
    ::setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    // Closed once the variable is back, so the next access looks for the hive in the proper folder
    // again.
    Hive::Close();
    EXPECT_EQ(value, "");
    EXPECT_FALSE(loaded.has_value());
    // One write, one read and one full load all fail, yet the message appears once.
    EXPECT_EQ(err.count("cannot open the settings hive"), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(blocked + "/Brondel/KAVELIN/registry.db")) << err.toStdString();
}

}  // namespace
