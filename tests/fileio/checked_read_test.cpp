// The one reader of files (what it refuses, without blocking and without
// reading more than the format can need) and the opener of appended files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <future>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fileio/AppendOpen.h"
#include "fileio/CheckedRead.h"
#include "tests/FileHelpers.h"

namespace {

// 1048576 bytes. The expected messages below spell this number out and must change with it.
constexpr std::uint64_t kLimit = 1 << 20;

// Runs ReadCheckedFile on paths of different kinds and checks the fault, the message and the
// number of bytes handed out. Files of exactly the limit and of one byte more pin down the
// boundary.
TEST(CheckedRead, OnlyARegularFileOfAtMostTheLimitIsRead) {
    QTemporaryDir dir;
    const std::string fifo = QFile::encodeName(dir.filePath("fifo")).toStdString();
    // A plain open for reading would wait here until somebody opens the FIFO for writing, and
    // nobody does.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = QFile::encodeName(dir.filePath("huge")).toStdString();
    {
        // A GiB that takes no room: the size alone must refuse it.
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(1) << 30), 0);
        ::close(fd);
    }
    const std::string exact = QFile::encodeName(dir.filePath("exact")).toStdString();
    Put(QFile::decodeName(exact.c_str()), QByteArray(kLimit, 'x'));
    const std::string over = QFile::encodeName(dir.filePath("over")).toStdString();
    Put(QFile::decodeName(over.c_str()), QByteArray(kLimit + 1, 'x'));

    const struct {
        std::string path;
        CheckedRead::Fault fault;
        std::string reason;
    } cases[] = {
        {fifo, CheckedRead::Fault::NotRegular, "is a FIFO, not a regular file"},
        {"/dev/zero", CheckedRead::Fault::NotRegular, "is a character device, not a regular file"},
        {QFile::encodeName(dir.path()).toStdString(), CheckedRead::Fault::NotRegular,
         "is a folder, not a regular file"},
        {huge, CheckedRead::Fault::TooLarge, "is larger than 1048576 bytes"},
        {over, CheckedRead::Fault::TooLarge, "is larger than 1048576 bytes"},
        // Its size says 0, and it gives more than that.
        {"/proc/self/status", CheckedRead::Fault::TooLarge, "is larger than 1048576 bytes"},
        {fifo + ".missing", CheckedRead::Fault::Missing, "No such file or directory"},
        {exact, CheckedRead::Fault::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The kernel reports size 0 for this file, so only counting the bytes as they arrive can
        // refuse it; the text is longer than 64 bytes but far below kLimit.
        const std::uint64_t limit = c.path == "/proc/self/status" ? 64 : kLimit;
        // Apart, so that a reader that blocks fails the test instead of hanging it.
        auto read = std::async(std::launch::async, [&c, limit] {
            std::string bytes, message;
            const CheckedRead::Fault fault = ReadCheckedFile(c.path, limit, &bytes, &message);
            return std::make_tuple(fault, bytes.size(), message);
        });
        // The future's destructor waits for the thread, so a blocked reader must be released
        // before the loop goes on. std::launch::async matters too: a deferred call would never
        // become ready here.
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the read blocked";
            const int writer = ::open(fifo.c_str(), O_WRONLY);  // lets it go
            read.wait();
            ::close(writer);
            continue;
        }
        const auto [fault, size, message] = read.get();
        EXPECT_EQ(fault, c.fault);
        if (c.fault == CheckedRead::Fault::None) {
            EXPECT_EQ(size, kLimit);
            EXPECT_EQ(message, "");
        } else {
            // A refused file hands out nothing, even where some bytes had to be read to find out.
            EXPECT_EQ(size, 0u);
            const std::string reason =
                c.path == "/proc/self/status" ? "is larger than 64 bytes" : c.reason;
            EXPECT_EQ(message, c.path + ": " + reason);
        }
    }
}

// Info and ReadAll go by the file that Open reached and not by the name, which leads to a device
// by the time they are asked.
TEST(CheckedRead, TheOwnerAndModeAreThoseOfWhatWasOpened) {
    QTemporaryDir dir;
    const QString real = dir.filePath("real");
    Put(real, "content");
    // chmod sets the mode exactly, whatever the umask took from it when the file was made.
    ASSERT_EQ(chmod(QFile::encodeName(real), 0640), 0);
    const QString link = dir.filePath("link");
    ASSERT_EQ(symlink("real", QFile::encodeName(link)), 0);
    CheckedRead in;
    ASSERT_TRUE(in.Open(QFile::encodeName(link).toStdString(), 100)) << in.Message();
    // The link was swapped after the open: what was opened still counts.
    ASSERT_EQ(unlink(QFile::encodeName(link)), 0);
    ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(link)), 0);
    EXPECT_TRUE(S_ISREG(in.Info().st_mode));
    EXPECT_EQ(in.Info().st_mode & 0777, 0640u);
    std::string bytes;
    ASSERT_TRUE(in.ReadAll(&bytes));
    EXPECT_EQ(bytes, "content");
}

TEST(AppendOpen, AFifoOrADeviceIsTakenOnlyWhenStreamsAreAskedFor) {
    QTemporaryDir dir;
    const std::string fifo = QFile::encodeName(dir.filePath("fifo")).toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string reason;
    // No reader: refused at once either way, never waited for.
    EXPECT_FALSE(OpenForAppend(fifo, AppendTarget::AlsoStream, &reason).Valid());
    // The system's text for ENXIO, which a non-blocking open for writing gives on a FIFO that
    // nobody reads.
    EXPECT_EQ(reason, "No such device or address");
    // Opened non-blocking so that it returns without a writer. It stays open through all cases, so
    // the FIFO is refused for its type and no longer for want of a reader.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const struct {
        std::string path;
        AppendTarget target;
        std::string refusal;
    } cases[] = {
        {fifo, AppendTarget::RegularFile, "is a FIFO, not a regular file"},
        {"/dev/null", AppendTarget::RegularFile, "is a character device, not a regular file"},
        {fifo, AppendTarget::AlsoStream, ""},
        {"/dev/null", AppendTarget::AlsoStream, ""},
        {QFile::encodeName(dir.path()).toStdString(), AppendTarget::AlsoStream,
         "is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // An accepted path must leave the text empty, so the refusal of the case before is wiped
        // first.
        reason.clear();
        UniqueFd fd = OpenForAppend(c.path, c.target, &reason);
        EXPECT_EQ(fd.Valid(), c.refusal.empty());
        EXPECT_EQ(reason, c.refusal);
        if (fd.Valid() && c.path == fifo) {
            // Reading the same five bytes back at the other end shows that the descriptor leads to
            // this very FIFO.
            ASSERT_EQ(::write(fd.Get(), "line\n", 5), 5);
            char got[8] = {};
            EXPECT_EQ(::read(reader, got, sizeof got), 5);
        }
    }
    ::close(reader);
}

}  // namespace
