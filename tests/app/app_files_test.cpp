// Files the program writes are whole or refused with the reason: a full
// disk, a device node under the results name, another run's results file.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include "settings/Paths.h"
#include "tests/FileHelpers.h"
#include "tests/SharedFolder.h"
#include "tests/SmallTmpfs.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Runs the program as a child process against output places that cannot take a file as asked:
// small file systems filled to a chosen number of free bytes, a device node, result names already
// in use, links in a shared folder. On a small disk the order matters: folders and old files are
// made first, then the room is taken, then the program starts. The checks combine the exit code
// and error text with a listing of the folder afterwards, so a leftover temporary file fails a
// test just as a wrong message does. The last test kills runs at different moments and looks at
// what remains.
class AppFiles : public AppTest {
  protected:
    // The data folder on `disk`, made before the disk is filled up to `free`
    // bytes.
    static QString DataFolderOn(SmallTmpfs& disk, long long free) {
        // The tests hand disk.Path() to the program as XDG_DATA_HOME and look for its files here,
        // so this subfolder must match the one the program derives from that variable.
        const QString data = disk.Path() + "/Brondel/KAVELIN";
        // EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns a QString.
        EXPECT_TRUE(QDir().mkpath(data));
        EXPECT_TRUE(disk.LeaveFree(free));
        return data;
    }
};

TEST_F(AppFiles, FullDiskRefusesTheResultsFileAndKeepsTheOldOne) {
    SmallTmpfs disk(64);
    SKIP_WITHOUT_TMPFS(disk);
    const QString file = disk.Path() + "/out.txt";
    Put(file, "an older run\r\n");
    // Some room is left on purpose: 100 rows do not fit in 4096 bytes, yet the disk is not full
    // from the outset.
    ASSERT_TRUE(disk.LeaveFree(4096));
    const Result r = RunKavelin({"-p", "Loop", "-n", "100", "-w", "0", "-f", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kavelin: " + file + ": No space left on device\n");
    EXPECT_EQ(ReadAll(file), "an older run\r\n");
    // The list is compared as a whole, so a temporary file left beside out.txt would show.
    EXPECT_EQ(Entries(disk.Path()), QStringList({"filler", "out.txt"}));
}

TEST_F(AppFiles, FullDataFolderKeepsTheLastWholeAutosaveAndSaysSoInTheResults) {
    SmallTmpfs disk(64);
    SKIP_WITHOUT_TMPFS(disk);
    const QString data = DataFolderOn(disk, 4096);
    // The results go to the test's own folder, off the small disk. Only the autosaves run out of
    // room, which is why the run can still end with 0.
    const QString file = dir + "/full-data.txt";
    const Result r = RunKavelin({"-p", "Loop", "-n", "100", "-w", "0", "-f", file}, 60000,
                                {{"XDG_DATA_HOME", disk.Path()}});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Autosaves are written while they fit; the one on disk is the last that
    // did, whole: the first rows of the run and nothing cut.
    const QString autosave = data + "/Loop_Autosave.txt";
    const QStringList saved = ResultRows(autosave);
    const QStringList all = ResultRows(file);
    // At least one row proves that an autosave fitted, fewer than 100 that a later one did not.
    // Outside that range the test would not have reached the case it is about.
    ASSERT_GE(saved.size(), 1);
    ASSERT_LT(saved.size(), 100);
    EXPECT_TRUE(ReadAll(autosave).endsWith("\r\n"));
    // If 12 rows were autosaved, they must equal the first 12 rows of the results file.
    EXPECT_EQ(all.mid(0, saved.size()), saved);
    // The failure is noted among the rows of the results file; filter() accepts other text around
    // it in the row.
    const QStringList failures = all.filter("Error while saving results : " + autosave +
                                            ": No space left on device");
    EXPECT_GE(failures.size(), 1) << all.join('\n').toStdString();
    EXPECT_EQ(Entries(data), QStringList({"Loop_Autosave.txt"}));
}

TEST_F(AppFiles, ScheduledRunOnAFullDiskEndsWithOneAndLeavesNoFile) {
    SmallTmpfs disk(64);
    SKIP_WITHOUT_TMPFS(disk);
    // With no byte left, neither an autosave nor the final results file can be written.
    const QString data = DataFolderOn(disk, 0);
    QProcess p;
    // The process is started directly, because the run goes on until a signal ends it and the
    // signal needs its process id.
    p.setProcessEnvironment(Environment({{"XDG_DATA_HOME", disk.Path()}}));
    p.start(Kavelin(), {"-schedultask", "Loop"});
    ASSERT_TRUE(p.waitForStarted());
    p.waitForFinished(500);  // a few points, whose autosaves fail
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    // A process that dies of SIGTERM is reported as CrashExit. NormalExit shows that the program
    // caught the signal and tried to write its results before it ended.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The name holds the date and time of the run, so only the text before and after them is
    // compared.
    EXPECT_TRUE(err.startsWith("kavelin: " + data + "/KAVELIN Results ")) << err.toStdString();
    EXPECT_TRUE(err.endsWith(".txt: No space left on device\n")) << err.toStdString();
    EXPECT_EQ(Entries(data), QStringList());
}

TEST_F(AppFiles, ExportOntoAFullDiskIsRefused) {
    // The extra profiles enlarge the export, so that it does not fit in the 4096 bytes left free
    // below.
    for (int i = 0; i < 3; ++i) {
        ProfileSettings p = NewProfile();
        ASSERT_TRUE(SaveProfile(p, QString("Filler %1").arg(i)));
    }
    SmallTmpfs disk(64);
    SKIP_WITHOUT_TMPFS(disk);
    const QString reg = disk.Path() + "/all.reg";
    ASSERT_TRUE(disk.LeaveFree(4096));
    const Result r = RunKavelin({"--export-settings", reg});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kavelin: export failed: " + reg + ": No space left on device\n");
    EXPECT_EQ(Entries(disk.Path()), QStringList({"filler"}));
}

TEST_F(AppFiles, DeviceNodeUnderTheResultsNameIsLeftAlone) {
    const QString node = dir + "/null-device";
    // Device 1,3 is the null device on Linux. Making a node takes privilege; without it the test
    // fails here and is not skipped.
    ASSERT_EQ(mknod(QFile::encodeName(node), S_IFCHR | 0666, makedev(1, 3)), 0)
        << std::strerror(errno);
    const Result r = RunKavelin({"-p", "Loop", "-n", "1", "-w", "0", "-f", node});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kavelin: " + node +
                         ": is a character device, not a regular file; it was left as it is\n");
    // A program that wrote a temporary file and renamed it over the node would leave a regular
    // file here, so both the type and the device number are looked at.
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(node), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
}

TEST_F(AppFiles, ScheduledRunNeverReplacesAnotherRunsResults) {
    // Another run of this second (and the next few) has written its results.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList others;
    // The second that ends up in the program's file name is not known beforehand, so five are
    // occupied. Begun at 10:15:58, the loop takes 101558 to 101602; a name from a later second
    // would meet no clash and the search for "(2)" would find nothing.
    for (int s = 0; s < 5; ++s) {
        const QDateTime t = now.addSecs(s);
        others << "KAVELIN Results " + t.toString("yyyy-MM-dd hhmmss") + ".txt";
        Put(DataFolder() + "/" + others.last(), "another run\r\n");
    }
    const QString autosave = DataFolder() + "/Loop_Autosave.txt";
    // An autosave of an earlier test would satisfy AwaitRows before this run has measured
    // anything.
    QFile::remove(autosave);
    QProcess p;
    p.start(Kavelin(), {"-schedultask", "Loop"});
    ASSERT_TRUE(p.waitForStarted());
    AwaitRows(p, autosave, 1);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    for (const QString& other : others)
        EXPECT_EQ(ReadAll(DataFolder() + "/" + other), "another run\r\n");
    const QStringList own =
        QDir(DataFolder()).entryList({"KAVELIN Results * (2).txt"}, QDir::Files);
    ASSERT_EQ(own.size(), 1) << Entries(DataFolder()).join(", ").toStdString();
    // Without its suffix the name must be one of the occupied ones, which shows that the number
    // was added because of a clash.
    EXPECT_TRUE(others.contains(QString(own.first()).replace(" (2)", "")));
    EXPECT_GE(ResultRows(DataFolder() + "/" + own.first()).size(), 1);
}

TEST_F(AppFiles, AnotherUsersLinkInASharedFolderRedirectsNoFile) {
    SKIP_WITHOUT_SECOND_USER();
    SharedFolder shared;
    ASSERT_TRUE(shared.Made());
    const QString victim = dir + "/victim";
    Put(victim, "root's own\n");
    const QString refusal =
        ": is a symbolic link of another user in a folder that everyone may write; it is not "
        "followed";
    // One link for each way of writing a file: results, export and JSON Lines.
    for (const QString name : {"r.txt", "s.reg", "j.jsonl"})
        PlantLink(victim, shared.In(name));

    Result r = RunKavelin({"-p", "Loop", "-n", "1", "-w", "0", "-f", shared.In("r.txt")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kavelin: " + shared.In("r.txt") + refusal + "\n");
    r = RunKavelin({"--export-settings", shared.In("s.reg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kavelin: export failed: " + shared.In("s.reg") + refusal + "\n");
    // The results go to an ordinary file this time, so only the JSON Lines file meets a link.
    r = RunKavelin({"--jsonl", shared.In("j.jsonl"), "-p", "Loop", "-n", "1", "-w", "0", "-f",
                    dir + "/with-jsonl.txt"});
    EXPECT_TRUE(r.err.contains("cannot open the JSON Lines file " + shared.In("j.jsonl") + refusal))
        << r.err.toStdString();
    EXPECT_EQ(ReadAll(victim), "root's own\n");
    // The links themselves are still there, neither replaced nor joined by other files.
    EXPECT_EQ(Entries(shared.Path()), QStringList({"j.jsonl", "r.txt", "s.reg"}));

    // Exports hold every setting, so they are as private as the hive.
    r = RunKavelin({"--export-settings", dir + "/all.reg"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(dir + "/all.reg"), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AppFiles, ImportReadsOnlyARegularFileOfASettingsFilesSize) {
    const QString fifo = dir + "/settings-fifo";
    // Nothing writes to this FIFO, so an ordinary blocking open for reading would wait forever.
    // The refusal must come without one.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo), 0600), 0);
    const QString huge = dir + "/huge.reg";
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 1 << 30 is 1073741824 bytes, sixteen times the limit of 67108864 named in the message
        // below.
        ASSERT_TRUE(f.resize(qint64(1) << 30));  // a GiB that takes no room
    }
    const std::pair<QString, QString> cases[] = {
        {"/dev/zero", "is a character device, not a regular file"},
        {fifo, "is a FIFO, not a regular file"},
        {huge, "is larger than 67108864 bytes"},
    };
    for (const auto& [file, reason] : cases) {
        const Result r = RunKavelin({"--import-settings", file}, 20000);
        EXPECT_EQ(r.exitCode, 1) << file.toStdString();
        EXPECT_EQ(r.err, "kavelin: import failed: cannot read " + file + ": " + reason + "\n");
    }
}

// A scheduled run killed while it writes its results leaves the old state
// or the whole file, never an empty or cut one; what it leaves half-made is
// gone once the next scheduled run has started.
TEST_F(AppFiles, AScheduledRunKilledInItsFinalWriteLeavesNoDebris) {
    CheckVersion();
    ProfileSettings fast = AutosavedLoopProfile("Fast", 500);
    fast.MessageDataSize = 16;
    // No pause between points, so the 500 rows awaited below come quickly.
    fast.MeasureWaitInterval = 0;
    ASSERT_TRUE(SaveProfile(fast, "Fast"));
    const QString data = DataFolder();
    const QString autosave = data + "/Fast_Autosave.txt";
    // Only entries that appear after this point are judged by debris().
    const QStringList before = Entries(data);  // other tests' runs

    // Waits for 500 autosaved rows and then asks the run to end, which starts its final write. A
    // delay of 0 or more sends SIGKILL that many microseconds later; a negative one lets the run
    // finish.
    const auto run = [&](int killAfterUs) {
        QFile::remove(autosave);
        QProcess p;
        p.start(Kavelin(), {"-schedultask", "Fast"});
        EXPECT_TRUE(p.waitForStarted());
        AwaitRows(p, autosave, 500);
        const pid_t pid = static_cast<pid_t>(p.processId());
        ::kill(pid, SIGTERM);
        if (killAfterUs >= 0) {
            usleep(useconds_t(killAfterUs));
            ::kill(pid, SIGKILL);
        }
        EXPECT_TRUE(p.waitForFinished(30000));
    };
    // Lists new temporary files, and new results files that do not end in a line break or hold
    // fewer than 500 rows. Whole results files of earlier rounds gather in the folder and are not
    // reported.
    const auto debris = [&] {
        QStringList found;
        for (const QString& entry : Entries(data)) {
            if (before.contains(entry))
                continue;
            if (entry.contains(".kavelin-tmp-"))
                found << entry;
            else if (entry.startsWith("KAVELIN Results") &&
                     (!ReadAll(data + "/" + entry).endsWith("\r\n") ||
                      ResultRows(data + "/" + entry).size() < 500))
                found << QString("%1 (not whole: %2 rows)")
                             .arg(entry)
                             .arg(ResultRows(data + "/" + entry).size());
        }
        return found;
    };
    int halfMade = 0;
    // Eleven delays from 0 to 20 ms in steps of 2 ms, so that the kill falls before, in or after
    // the write.
    for (int delay = 0; delay <= 20000; delay += 2000) {
        run(delay);
        const QStringList left = debris();
        // A cut results file carries no temporary marker in its name and fails here; a temporary
        // file is tolerated until the next run.
        for (const QString& entry : left)
            EXPECT_TRUE(entry.contains(".kavelin-tmp-")) << entry.toStdString();
        halfMade += int(left.size());
        // The next scheduled run removes what the killed one left.
        run(-1);
        EXPECT_EQ(debris(), QStringList());
    }
    // Recorded and not checked, since the speed of the machine decides how many kills hit a write.
    RecordProperty("runs_killed_in_their_write", halfMade);
}

}  // namespace
