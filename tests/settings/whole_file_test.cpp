// The whole-file writer on real file systems: a full tmpfs, device nodes,
// FIFOs, symbolic links and the leftovers of a writer that was killed.
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "settings/WholeFile.h"
#include "tests/FileHelpers.h"
#include "tests/SharedFolder.h"
#include "tests/SmallTmpfs.h"

namespace {

// Checks the whole-file writer through what is left on disk: each test sets up files in a fresh
// temporary folder or a small tmpfs, saves through WriteWholeFile or a WholeFile, then compares
// contents, file types and the folder listing. WriteWholeFile returns an empty string on success
// and otherwise an error that starts with the path. A WholeFile goes through Open, Write and
// Commit in that order, and keeps its reason in Error. Listings are compared in full and in order,
// so a stray temporary file fails the test.
class WholeFileTest : public ::testing::Test {
  protected:
    QTemporaryDir tmp;
    QString In(const QString& name) const { return tmp.path() + "/" + name; }
};

TEST_F(WholeFileTest, FullDiskKeepsTheOldFileAndSaysWhy) {
    SmallTmpfs disk(64);
    SKIP_WITHOUT_TMPFS(disk);
    const QString file = disk.Path() + "/out.txt";
    Put(file, "old content\r\n");
    ASSERT_TRUE(disk.LeaveFree(4096));

    // Larger than what is left, in one piece and in many.
    const QByteArray big(3 * 4096, 'x');
    // 12288 bytes against 4096 free, so the save has to run out of space.
    EXPECT_EQ(WriteWholeFile(file, big), file + ": No space left on device");
    WholeFile chunked(file);
    ASSERT_TRUE(chunked.Open());
    bool ok = true;
    // The same 12288 bytes in 1024-byte pieces. The loop stops at the first failed write and
    // Commit is then skipped; a failure that shows up as late as Commit is accepted too.
    for (int i = 0; i < 12 && ok; ++i)
        ok = chunked.Write(QByteArray(1024, 'y'));
    ok = ok && chunked.Commit();
    EXPECT_FALSE(ok);
    EXPECT_EQ(chunked.Error(), file + ": No space left on device");

    EXPECT_EQ(ReadAll(file), "old content\r\n");
    // chunked is still in scope here, so its temporary file must go when the write fails, not when
    // the object is destroyed.
    EXPECT_EQ(Entries(disk.Path()), QStringList({"filler", "out.txt"}));
    // What fits is written.
    EXPECT_EQ(WriteWholeFile(file, "new\r\n"), QString());
    EXPECT_EQ(ReadAll(file), "new\r\n");
}

TEST_F(WholeFileTest, OnlyRegularFilesAreReplaced) {
    const QString device = In("null-device");
    ASSERT_EQ(mknod(QFile::encodeName(device), S_IFCHR | 0666, makedev(1, 3)), 0)
        << std::strerror(errno);
    const QString fifo = In("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo), 0600), 0);
    const QString folder = In("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString linkToDevice = In("link-to-device");
    ASSERT_EQ(symlink("null-device", QFile::encodeName(linkToDevice)), 0);

    const struct {
        QString path;
        const char* kind;
        mode_t type;
    } cases[] = {{device, "a character device", S_IFCHR},
                 {fifo, "a FIFO", S_IFIFO},
                 {folder, "a folder", S_IFDIR},
                 {linkToDevice, "a character device", S_IFLNK}};
    for (const auto& c : cases) {
        // Opening a FIFO for writing normally blocks until a reader appears, and there is none
        // here, so the refusal must come without such an open or the test hangs.
        const QString error = WriteWholeFile(c.path, "data");
        EXPECT_EQ(error, c.path + ": is " + c.kind + ", not a regular file; it was left as it is");
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(c.path), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.path.toStdString();
    }
    EXPECT_EQ(Entries(tmp.path()),
              QStringList({"fifo", "folder", "link-to-device", "null-device"}));
}

TEST_F(WholeFileTest, SymbolicLinksAreWrittenThroughAndModesKept) {
    ASSERT_TRUE(QDir().mkdir(In("real")));
    const QString target = In("real/data.txt");
    Put(target, "old");
    ASSERT_EQ(chmod(QFile::encodeName(target), 0640), 0);
    const QString link = In("link.txt");
    ASSERT_EQ(symlink("real/data.txt", QFile::encodeName(link)), 0);
    const QString dangling = In("dangling.txt");
    // Link targets are relative to the folder that holds the link, so this save must create
    // new.txt inside real.
    ASSERT_EQ(symlink("real/new.txt", QFile::encodeName(dangling)), 0);

    EXPECT_EQ(WriteWholeFile(link, "through the link"), QString());
    EXPECT_EQ(WriteWholeFile(dangling, "made by the link"), QString());

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(ReadAll(target), "through the link");
    EXPECT_EQ(ReadAll(In("real/new.txt")), "made by the link");
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(target), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(In("real")), QStringList({"data.txt", "new.txt"}));
}

TEST_F(WholeFileTest, MissingFolderIsNamed) {
    const QString file = In("no-such-folder/out.txt");
    EXPECT_EQ(WriteWholeFile(file, "x"), file + ": No such file or directory");
}

TEST_F(WholeFileTest, LeftoversOfAKilledWriterGoAtTheNextSave) {
    const QString file = In("KA_Autosave.txt");
    Put(file, "complete");
    // A writer killed half-way, as a SIGKILL during an autosave leaves it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WholeFile w(file);
        if (w.Open() && w.Write("half"))
            raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer did not get as far as its write";
    QStringList left = Entries(tmp.path());
    ASSERT_EQ(left.size(), 2) << left.join(' ').toStdString();
    // value(0) gives an empty string when nothing matches, so the next check fails with a message
    // instead of reading past the list.
    const QString stale = left.filter(".kavelin-tmp-").value(0);
    ASSERT_TRUE(stale.startsWith("KA_Autosave.txt.kavelin-tmp-")) << stale.toStdString();
    EXPECT_EQ(ReadAll(file), "complete");

    // A writer that still lives holds its lock: its file stays. Names that
    // are not of this writer's making stay too.
    const QString alive = In("KA_Autosave.txt.kavelin-tmp-Alive1");
    Put(alive, "busy");
    const int held = ::open(QFile::encodeName(alive), O_RDONLY);
    // flock belongs to the open file description, so this lock also conflicts with a descriptor
    // the writer opens in the same process. It must be held until the save returns.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Seven characters follow the prefix here, against six in Alive1; the next name has six but
    // belongs to another file. Neither is locked, so the name alone must protect them.
    Put(In("KA_Autosave.txt.kavelin-tmp-toolong"), "user's");
    Put(In("Other.txt.kavelin-tmp-Abc123"), "user's");

    EXPECT_EQ(WriteWholeFile(file, "next"), QString());
    ::close(held);
    EXPECT_EQ(ReadAll(file), "next");
    EXPECT_EQ(Entries(tmp.path()),
              QStringList({"KA_Autosave.txt", "KA_Autosave.txt.kavelin-tmp-Alive1",
                           "KA_Autosave.txt.kavelin-tmp-toolong", "Other.txt.kavelin-tmp-Abc123"}));
}

TEST_F(WholeFileTest, NewNameModeNeverReplaces) {
    const QString first = In("KAVELIN Results 2024-05-01 120000.txt");
    Put(first, "first run");
    const QString link = In("plain");
    ASSERT_EQ(symlink("elsewhere", QFile::encodeName(link)), 0);

    // The order matters: the first case creates "(2)", which pushes the second to "(3)". A
    // dangling link counts as a taken name, and the leading dot of a free name changes nothing.
    const struct {
        QString asked, taken;
    } cases[] = {{first, In("KAVELIN Results 2024-05-01 120000 (2).txt")},
                 {first, In("KAVELIN Results 2024-05-01 120000 (3).txt")},
                 {link, In("plain (2)")},
                 {In(".hidden"), In(".hidden")}};
    for (const auto& c : cases) {
        WholeFile w(c.asked, WholeFile::Mode::NewName);
        ASSERT_TRUE(w.Open()) << w.Error().toStdString();
        // Each file holds its own expected path, so the read below shows that this very save
        // landed there.
        ASSERT_TRUE(w.Write(c.taken.toUtf8()));
        ASSERT_TRUE(w.Commit()) << w.Error().toStdString();
        EXPECT_EQ(w.Path(), c.taken);
        EXPECT_EQ(ReadAll(c.taken), c.taken.toUtf8());
    }
    EXPECT_EQ(ReadAll(first), "first run");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFile::exists(In("elsewhere")));
}

TEST_F(WholeFileTest, NewNameThatFailsLeavesNoReservation) {
    SmallTmpfs disk(64);
    SKIP_WITHOUT_TMPFS(disk);
    ASSERT_TRUE(disk.LeaveFree(0));
    WholeFile w(disk.Path() + "/r.txt", WholeFile::Mode::NewName);
    // Any of the three steps may be the one that fails; && keeps the later ones from running after
    // it.
    const bool ok = w.Open() && w.Write(QByteArray(100, 'r')) && w.Commit();
    EXPECT_FALSE(ok);
    EXPECT_EQ(w.Error(), disk.Path() + "/r.txt: No space left on device");
    EXPECT_EQ(Entries(disk.Path()), QStringList({"filler"}));
}

TEST_F(WholeFileTest, AnUnfinishedFileIsDiscarded) {
    const QString file = In("out.txt");
    Put(file, "old");
    {
        WholeFile w(file);
        ASSERT_TRUE(w.Open());
        ASSERT_TRUE(w.Write("never committed"));
    }
    // The inner scope has ended, so the destructor has already dropped the uncommitted data.
    EXPECT_EQ(ReadAll(file), "old");
    EXPECT_EQ(Entries(tmp.path()), QStringList({"out.txt"}));
}

TEST_F(WholeFileTest, AReplacedFileBelongsToTheWriter) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    const struct {
        const char* name;
        uid_t oldOwner;
        mode_t oldMode;
        WholeFile::Permissions permissions;
        mode_t mode;
    } cases[] = {
        // Another user's file that anyone may write: the results are the
        // writer's, and only the writer may change them.
        {"theirs.txt", kOtherUid, 0666, WholeFile::Permissions::Usual, 0644},
        {"theirs-private.txt", kOtherUid, 0600, WholeFile::Permissions::Usual, 0600},
        // One's own keeps its mode, less the set-id bits a write would clear.
        {"own.txt", 0, 0664, WholeFile::Permissions::Usual, 0664},
        {"own-setuid.txt", 0, 04755, WholeFile::Permissions::Usual, 0755},
        {"export.reg", 0, 0644, WholeFile::Permissions::OwnerOnly, 0600},
        {"theirs.reg", kOtherUid, 0666, WholeFile::Permissions::OwnerOnly, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = QFile::encodeName(In(c.name));
        Put(In(c.name), "old");
        ASSERT_EQ(chown(file, c.oldOwner, c.oldOwner), 0);
        ASSERT_EQ(chmod(file, c.oldMode), 0);
        EXPECT_EQ(WriteWholeFile(In(c.name), "new", c.permissions), QString());
        struct stat st {};
        ASSERT_EQ(stat(file, &st), 0);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_gid, getegid());
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(ReadAll(In(c.name)), "new");
    }
    // A new private file is private from its first byte.
    ASSERT_EQ(WriteWholeFile(In("new.reg"), "new", WholeFile::Permissions::OwnerOnly), QString());
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(In("new.reg")), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A writer of a new name killed at any moment leaves nothing under a result
// name but the whole file: no empty placeholder, no part of it. What it does
// leave (its temporary file) goes at the next start.
TEST_F(WholeFileTest, AKillAtAnyMomentOfANewNameLeavesTheWholeFileOrNone) {
    QByteArray content;
    for (int i = 0; content.size() < (4 << 20); ++i)
        content += QByteArray::number(i) + ", 3 ms, NA, NA, NA, NA, Generated, No, \r\n";
    const QString name = "KAVELIN Results 2024-05-01 120000.txt";

    // One try: a child that writes the file, killed `delay` after it starts
    // (or left to finish when delay < 0). Its time, start to end.
    const auto attempt = [&](std::chrono::microseconds delay) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            ::close(ready[0]);
            if (::write(ready[1], "r", 1) != 1)
                _exit(4);
            WholeFile w(In(name), WholeFile::Mode::NewName);
            const bool ok = w.Open() && w.Write(content) && w.Commit();
            _exit(ok ? 0 : 3);
        }
        ::close(ready[1]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        const auto start = std::chrono::steady_clock::now();
        if (delay.count() >= 0) {
            usleep(useconds_t(delay.count()));
            kill(child, SIGKILL);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
    };
    // After each try: every result name holds the whole file; a try that
    // was killed in the write left its temporary file (which the next try's
    // save of the same name removes).
    int halfMade = 0;
    QSet<QString> whole;  // names already found whole: no writer touches them again
    const auto look = [&] {
        for (const QString& entry : Entries(tmp.path())) {
            if (entry.contains(".kavelin-tmp-")) {
                ++halfMade;
                continue;
            }
            if (whole.contains(entry))
                continue;
            whole.insert(entry);
            SCOPED_TRACE(entry.toStdString());
            EXPECT_TRUE(entry.startsWith("KAVELIN Results 2024-05-01 120000"));
            EXPECT_TRUE(ReadAll(In(entry)) == content) << "a result name holds less than the file";
        }
    };
    const auto time = attempt(std::chrono::microseconds(-1));
    look();
    const int tries = 80;
    for (int i = 0; i < tries; ++i) {
        attempt(time * i / (tries * 3 / 4));
        look();
    }
    // The tries reached into the write and past it.
    EXPECT_GT(halfMade, 0);
    EXPECT_GT(whole.size(), 1);
    const qsizetype results = whole.size();
    RemoveStaleTemporaryFiles(tmp.path());
    EXPECT_EQ(Entries(tmp.path()).filter(".kavelin-tmp-"), QStringList());
    EXPECT_EQ(Entries(tmp.path()).size(), results);
}

TEST_F(WholeFileTest, AStartRemovesOnlyItsOwnTemporaryFilesWhoseWriterIsGone) {
    Put(In("r1.txt.kavelin-tmp-Abc123"), "killed writer");
    Put(In("KAVELIN Results 2024-05-01 120000.txt.kavelin-tmp-zz99ZZ"), "killed writer");
    // A writer of a run that goes on in the same folder holds its lock.
    Put(In("r2.txt.kavelin-tmp-Alive1"), "busy");
    const int held = ::open(QFile::encodeName(In("r2.txt.kavelin-tmp-Alive1")), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Names of other making, and another user's file.
    Put(In("notes.kavelin-tmp-short"), "user's");
    Put(In(".kavelin-tmp-Abc123"), "user's");
    Put(In("r3.txt.kavelin-tmp-Abc123.bak"), "user's");
    Put(In("theirs.txt.kavelin-tmp-Xyz789"), "theirs");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(QFile::encodeName(In("theirs.txt.kavelin-tmp-Xyz789")), kOtherUid,
                        kOtherUid),
                  0);
    }

    RemoveStaleTemporaryFiles(tmp.path());
    ::close(held);
    QStringList left{".kavelin-tmp-Abc123", "notes.kavelin-tmp-short", "r2.txt.kavelin-tmp-Alive1",
                     "r3.txt.kavelin-tmp-Abc123.bak"};
    if (root)
        left << "theirs.txt.kavelin-tmp-Xyz789";
    EXPECT_EQ(Entries(tmp.path()), left);
}

}  // namespace
