// kavelin --write-setup-scripts FOLDER, run as a program without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "settings/AppSettings.h"
#include "tests/net/QtPrinters.h"

namespace {

struct Result {
    int exitCode = -1;
    QString out, err;
};

// Runs the built program as a child process and waits up to 30 s for it to end, so both output
// channels are complete when they are read. A timeout is recorded with EXPECT, as ASSERT cannot be
// used in a function that returns a value; the caller still gets a Result.
Result Kavelin(const QStringList& args) {
    QProcess p;
    p.start(qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin", args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Saves the four values for the child process to read, so it must be called before Kavelin(). Each
// call begins with NewSettings(), so a case does not build on what the one before it stored.
void Store(const QString& local, const QString& remote, const QString& localIP,
           const QString& remoteIP) {
    CheckVersion();
    AppSettings s = NewSettings();
    s.LocalQueueManager = local;
    s.RemoteQueueManager = remote;
    s.LocalIP = localIP;
    s.RemoteIP = remoteIP;
    SaveSettings(s);
}

// Hidden entries and folders count too, so a leftover of either kind fails the tests that expect
// an empty folder. The "." and ".." entries are left out because every folder has them.
QStringList Files(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(WriteSetupScripts, WritesBothFilesFromTheStoredSettings) {
    // The blanks around the local name must be gone from the file name and from the script text,
    // while the inner "%", "_" and "." stay.
    Store(" Q%M_1.a ", "QM2", "mq-1.example.org", "fe80::1");
    QTemporaryDir dir;
    const Result r = Kavelin({"--write-setup-scripts", dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Setup script written to " + dir.filePath("Q%M_1.a.def") +
                         "\nSetup script written to " + dir.filePath("QM2.def") + "\n");
    EXPECT_EQ(Files(dir), (QStringList{"Q%M_1.a.def", "QM2.def"}));
    // Opened without QIODevice::Text, so the CR LF line ends checked below reach the test
    // unchanged.
    QFile local(dir.filePath("Q%M_1.a.def"));
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    const QByteArray bytes = local.readAll();
    EXPECT_TRUE(bytes.contains("    RNAME('RQ%M_1.a.KAVELIN') +\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("CHANNEL('KVLN.Q%M_1.a.QM2') +\r\n"));
    // The script named after the local queue manager holds the remote address, with the port in
    // brackets after it.
    EXPECT_TRUE(bytes.contains("    CONNAME('fe80::1(1414)') +\r\n"));
    EXPECT_TRUE(bytes.endsWith("    DESCR('XmitQ for KAVELIN')\r\n\r\n"));
}

// Stored values (an imported settings file can hold anything) that would add MQSC commands of
// their own, or a line break into a file name, are refused by name and nothing is written.
TEST(WriteSetupScripts, ValuesThatAreNoNameOrHostAreRefusedByName) {
    // Each row has one bad value among good ones, and `setting` is the one the message must name.
    // `shown` is that value as printed, with control characters as hex escapes: CR LF becomes
    // \x0d\x0a, and a NUL becomes \x00.
    const struct {
        QString localQM, remoteQM, localIP, remoteIP;
        const char* setting;
        const char* shown;
    } cases[] = {
        {"QM1\r\nDELETE QLOCAL(APP) PURGE", "QM2", "h1", "h2", "LocalQueueManager",
         "QM1\\x0d\\x0aDELETE QLOCAL(APP) PURGE"},
        {"QM1", "QM'2", "h1", "h2", "RemoteQueueManager", "QM'2"},
        {"QM1", "QM 2", "h1", "h2", "RemoteQueueManager", "QM 2"},
        {"QM1", "QM2", "h1')\r\nSTOP CHANNEL(*)", "h2", "LocalIP", "h1')\\x0d\\x0aSTOP CHANNEL(*)"},
        {"QM1", "QM2", "h1", "h2(1414)", "RemoteIP", "h2(1414)"},
        {"QM1", "QM2", "h1", "my host", "RemoteIP", "my host"},
        {"QM1", "QM2", "-h1", "h2", "LocalIP", "-h1"},
        {"QM1", "QM2", "h1", QString("::1") + QChar(0) + "x", "RemoteIP", "::1\\x00x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Store(c.localQM, c.remoteQM, c.localIP, c.remoteIP);
        QTemporaryDir dir;
        const Result r = Kavelin({"--write-setup-scripts", dir.path()});
        EXPECT_EQ(r.exitCode, 1);
        // The expected text stops before the closing quote, so what follows the value is left
        // open.
        EXPECT_TRUE(r.err.startsWith(QString("kavelin: no setup script written: %1 \"%2")
                                         .arg(c.setting, c.shown)))
            << r.err.toStdString();
        // A single line break means that the one in the stored value did not get into the message.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(Files(dir).isEmpty());
    }
}

TEST(WriteSetupScripts, AnEmptySettingIsNamedAndNothingIsWritten) {
    // Blanks alone count as empty, just like "". Both empty settings have to be named in the same
    // run, and the two filled ones must not be.
    Store("QM1", "   ", "host1", "");
    QTemporaryDir dir;
    const Result r = Kavelin({"--write-setup-scripts", dir.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("kavelin: the setting RemoteQueueManager is empty\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("kavelin: the setting RemoteIP is empty\n"));
    EXPECT_FALSE(r.err.contains("LocalQueueManager"));
    EXPECT_FALSE(r.err.contains("setting LocalIP"));
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(Files(dir).isEmpty());
}

TEST(WriteSetupScripts, RefusesWhatWouldOverwriteOrMissTheFiles) {
    QTemporaryDir dir;
    Store("QM1", "QM1", "host1", "host2");  // one file name for both scripts
    Result r = Kavelin({"--write-setup-scripts", dir.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("QM1.def")) << r.err.toStdString();
    Store("QM/1", "QM2", "host1", "host2");
    r = Kavelin({"--write-setup-scripts", dir.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("QM/1")) << r.err.toStdString();
    // Neither refused run may leave a file; the steps below go on with this same folder.
    EXPECT_TRUE(Files(dir).isEmpty());

    Store("QM1", "QM2", "host1", "host2");
    // The missing folder is not created, and the failure of the first file does not keep the
    // second from being tried: both paths are reported.
    r = Kavelin({"--write-setup-scripts", dir.filePath("missing")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(dir.filePath("missing/QM1.def") + ": No such file or directory"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(dir.filePath("missing/QM2.def")));

    ASSERT_TRUE(QDir(dir.path()).mkdir("QM1.def"));
    r = Kavelin({"--write-setup-scripts", dir.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.contains(dir.filePath("QM1.def") + ": is a folder, not a regular file"))
        << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("QM2.def")).isFile());  // the other one is still written

    // No folder, an empty one and two of them are usage errors with exit code 2, apart from the 1
    // of a run that could not write its scripts.
    for (const QStringList& args :
         {QStringList{"--write-setup-scripts"}, QStringList{"--write-setup-scripts", ""},
          QStringList{"--write-setup-scripts", dir.path(), dir.path()}}) {
        r = Kavelin(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.err, "kavelin: --write-setup-scripts needs exactly one folder\n");
    }
}

TEST(WriteSetupScripts, HelpNamesTheOption) {
    const Result r = Kavelin({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("--write-setup-scripts FOLDER")) << r.out.toStdString();
}

}  // namespace
