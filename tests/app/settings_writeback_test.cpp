// A run writes back only what it changed itself: settings that another
// process stored while it measured stay as they were stored.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "settings/AppSettings.h"
#include "settings/Hive.h"
#include "settings/modRegistry.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Lets a counted run measure while a second process imports settings, then reads the stored
// settings back to see whose values survived. The import file is written first, the run is
// started, and the import follows once an autosaved row shows that the run is under way.
void WriteRegFile(const QString& file, const QString& body) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("Windows Registry Editor Version 5.00\r\n\r\n"
             "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN]\r\n" +
             body + "\r\n")
                .toUtf8());
}

TEST_F(AppTest, ARunKeepsWhatAnImportStoredWhileItMeasured) {
    const QString root = QLatin1String(kRootKey);
    // Starting values that differ from the expected ones: the import must change the last two and
    // the run the first, or the checks at the end would prove nothing.
    SaveRegValue(root, "ActiveProfile", "Other", REG_SZ);
    SaveRegValue(root, "SMTPServer", "", REG_SZ);
    SaveRegValue(root, "JsonLinesFolder", "", REG_SZ);
    const QString jsonl = dir + "/jsonl";
    const QString reg = dir + "/s2.reg";
    WriteRegFile(reg, "\"SMTPServer\"=\"127.0.0.1\"\r\n\"JsonLinesFolder\"=\"" + jsonl + "\"\r\n");
    const QString autosave = DataFolder() + "/Loop_Autosave.txt";
    QFile::remove(autosave);
    Hive::Close();

    QProcess run;
    // Thirty points with a wait between them keep the run going long enough for the import to
    // finish.
    run.start(Kavelin(), {"-p", "Loop", "-n", "30", "-w", "100", "-f", dir + "/r.txt"});
    ASSERT_TRUE(run.waitForStarted());
    AwaitRows(run, autosave, 1);
    ASSERT_EQ(run.state(), QProcess::Running) << "the run ended before the import";
    const Result imported = RunKavelin({"--import-settings", reg});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    ASSERT_EQ(run.state(), QProcess::Running) << "the import came after the run";
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_EQ(ResultRows(dir + "/r.txt").size(), 30);

    // Closed again, so that the settings are read as the other processes left them.
    Hive::Close();
    const auto stored = LoadSettings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->SMTPServer.trimmed().toStdString(), "127.0.0.1");
    EXPECT_EQ(stored->JsonLinesFolder.trimmed().toStdString(), jsonl.toStdString());
    // What the run changed itself is stored.
    EXPECT_EQ(stored->ActiveProfile.trimmed().toStdString(), "Loop");
}

}  // namespace
