// Symbolic links another user plants in a shared folder: every way the
// program writes, appends or reads a file follows a link only where the
// kernel's protected_symlinks rule would, whatever the sysctl says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include "fileio/CheckedRead.h"
#include "metrics/JsonLinesWriter.h"
#include "settings/WholeFile.h"
#include "tests/FileHelpers.h"
#include "tests/SharedFolder.h"

namespace {

const QByteArray kVictim = "root's own file\n";

// What each way of opening did with `name`: the error it gave (empty when it
// went through) and, for the reader, what it read.
struct Outcome {
    QString writeError, appendError, readError;
    QByteArray read;
};

Outcome TryAll(const QString& name) {
    Outcome o;
    o.writeError = WriteWholeFile(name, "written\n");
    JsonLinesWriter jsonl;
    if (jsonl.Open(name)) {
        if (!jsonl.WriteLine("{\"appended\":true}\n"))
            o.appendError = jsonl.Error();
    } else {
        o.appendError = jsonl.Error();
    }
    std::string bytes, message;
    if (ReadCheckedFile(QFile::encodeName(name).toStdString(), 1 << 20, &bytes, &message) ==
        CheckedRead::Fault::None)
        o.read = QByteArray::fromStdString(bytes);
    else
        o.readError = QString::fromStdString(message);
    return o;
}

class SharedFolderLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_SECOND_USER();
        ASSERT_TRUE(shared.Made() && open.Made() && theirs.Made());
        ASSERT_EQ(chown(QFile::encodeName(theirs.Path()), kOtherUid, kOtherUid), 0);
        victim = QDir(home.path()).filePath("victim.txt");
        Put(victim, kVictim);
    }
    QTemporaryDir home;           // root's private folder
    QString victim;               // a file there that root may write
    SharedFolder shared;          // like /tmp: root's, sticky, world-writable
    SharedFolder open{0777};      // world-writable without the sticky bit
    SharedFolder theirs;          // sticky, world-writable, the other user's
};

TEST_F(SharedFolderLinks, AnotherUsersLinkInASharedFolderIsNeverFollowed) {
    const QString refusal =
        " is a symbolic link of another user in a folder that everyone may write; it is not "
        "followed";
    PlantLink(victim, shared.In("results.txt"));
    PlantLink(home.path(), shared.In("folder"));
    ASSERT_EQ(symlink(QFile::encodeName(shared.In("theirs.txt")), QFile::encodeName(shared.In("mine.txt"))), 0);
    PlantLink(victim, shared.In("theirs.txt"));

    const struct {
        QString name, message;
    } cases[] = {
        {shared.In("results.txt"), shared.In("results.txt") + ":" + refusal},
        // A link in the folder part of the name is no way round it.
        {shared.In("folder/victim.txt"),
         shared.In("folder/victim.txt") + ": " + shared.In("folder") + refusal},
        // Nor is a link of one's own that leads to theirs.
        {shared.In("mine.txt"), shared.In("mine.txt") + ": " + shared.In("theirs.txt") + refusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const Outcome o = TryAll(c.name);
        EXPECT_EQ(o.writeError, c.message);
        EXPECT_EQ(o.appendError, "cannot open the JSON Lines file " + c.message);
        EXPECT_EQ(o.readError, c.message);
        EXPECT_EQ(ReadAll(victim), kVictim);
    }
    EXPECT_EQ(Entries(home.path()), QStringList{"victim.txt"});
    EXPECT_EQ(Entries(shared.Path()),
              QStringList({"folder", "mine.txt", "results.txt", "theirs.txt"}));
}

TEST_F(SharedFolderLinks, LinksTheKernelWouldFollowAreWrittenThrough) {
    // One's own link in the shared folder; the other user's in a folder that
    // is not sticky, or in a sticky folder of their own.
    ASSERT_EQ(symlink(QFile::encodeName(victim), QFile::encodeName(shared.In("own.txt"))), 0);
    PlantLink(victim, open.In("link.txt"));
    PlantLink(victim, theirs.In("link.txt"));
    for (const QString& name : {shared.In("own.txt"), open.In("link.txt"), theirs.In("link.txt")}) {
        SCOPED_TRACE(name.toStdString());
        Put(victim, kVictim);
        const Outcome o = TryAll(name);
        EXPECT_EQ(o.writeError, QString());
        EXPECT_EQ(o.appendError, QString());
        EXPECT_EQ(o.readError, QString());
        EXPECT_EQ(o.read, "written\n{\"appended\":true}\n");
        EXPECT_EQ(ReadAll(victim), "written\n{\"appended\":true}\n");
        EXPECT_TRUE(QFileInfo(name).isSymLink());
    }
}

}  // namespace
