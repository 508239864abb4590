/*
 * Checks how BuildMessageData fills a message, either with one random character repeated or with
 * the contents of a file, and how MessageDataCharCode and JoinDataFields do the two steps
 * underneath. FileProfile and WriteFile prepare the profile and the file on disk; the build
 * answers through its result and through the string passed in. The build tests load that string
 * with old text first, so that a build which appends, or which fails without emptying it, shows
 * up.
 */
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "data_QtPrinters.h"
#include "engine/MessageData.h"
#include "settings/ProfileSettings.h"

namespace {

// The default size of -1 makes the build read the file; the tests of generated data set a size
// above 0 and no file.
ProfileSettings FileProfile(const QString& path, int32_t size = -1) {
    ProfileSettings p;
    p.MessageDataSize = size;
    p.MessageDataFile = path;
    return p;
}

// The destructor of f flushes and closes the file on return, so the bytes are on disk before the
// caller uses the path. A null string means the file could not be opened.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(content);
    return path;
}

}  // namespace

TEST(MessageDataTest, GeneratedDataIsOnePrintableCharacterRepeated) {
    std::set<char> seen;
    for (int build = 0; build < 200; ++build) {
        ProfileSettings p;
        p.MessageDataSize = 5;
        std::string data = "left over";
        const MessageDataResult r = BuildMessageData(p, data);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.length, 5);
        ASSERT_EQ(data.size(), 5u);
        EXPECT_EQ(data, std::string(5, data[0]));
        const int code = static_cast<unsigned char>(data[0]);
        EXPECT_GE(code, 33);
        EXPECT_LE(code, 127);
        seen.insert(data[0]);
    }
    // Each build draws anew: 200 builds over 95 codes cannot all agree.
    EXPECT_GT(seen.size(), 10u);

    // The expected codes fit 33 + floor(r * 95) for r from 0 up to, but not including, 1: 0.5
    // gives 47.5, cut to 47, hence 80. The values 1.0 / 95 and 94.0 / 95 sit on a step, where a
    // product slightly too low would give the code before.
    const std::pair<double, int> codes[] = {
        {0.0, 33}, {0.5, 80}, {1.0 / 95, 34}, {94.0 / 95, 127}, {0.9999999999, 127}};
    for (auto [r, code] : codes)
        EXPECT_EQ(MessageDataCharCode(r), code) << r;
}

TEST(MessageDataTest, FieldsAreJoinedWithoutSeparators) {
    // Commas and line ends vanish, as do blanks before a field; blanks after an unquoted field
    // stay, so "a b ,c" gives "a b c". Quotes protect the commas and line feeds inside them, and
    // what follows the closing quote up to the next comma is dropped, as " tail" is. A leading
    // UTF-8 byte order mark is skipped.
    const std::pair<std::string, std::string> cases[] = {
        {"abc,def\r\nghi", "abcdefghi"},
        {"abc,def\nghi\n", "abcdefghi"},
        {"a, b", "ab"},
        {"   lead,  x", "leadx"},
        {"\"one, two\",three", "one, twothree"},
        {"  \"quoted\" tail,next", "quotednext"},
        {"\"multi\nline\",z", "multi\nlinez"},
        {"\"unterminated, to the end", "unterminated, to the end"},
        {",,\r\n\r\n,", ""},
        {"", ""},
        {"\xEF\xBB\xBF"
         "bom,x",
         "bomx"},
        {"a b ,c", "a b c"},
        {"\xC3\xBC,\xE2\x82\xAC", "\xC3\xBC\xE2\x82\xAC"},  // UTF-8 kept byte for byte
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(JoinDataFields(in), out) << in;
}

TEST(MessageDataTest, DataFromFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QByteArray content;
        int32_t size;
        std::string data;
    };
    const Case cases[] = {
        {"abc,def\r\nghi\r\n", -1, "abcdefghi"},
        {"abc,def\r\nghi\r\n", 0, "abcdefghi"},  // 0 reads the file like -1
        {"abcdefg", -1, "abcdefg"},
        {"", -1, ""},
        {"gr\xC3\xB6\xC3\x9F"
         "e",
         -1,
         "gr\xC3\xB6\xC3\x9F"
         "e"},  // 7 bytes travel
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = WriteFile(dir, QString("data%1.txt").arg(n++), c.content);
        // The stored name is blank-padded; the file is opened by its trimmed name.
        std::string data = "previous";
        const MessageDataResult r = BuildMessageData(FileProfile("  " + path, c.size), data);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(r.length, static_cast<int32_t>(c.data.size()));
    }
}

TEST(MessageDataTest, UnreadableFileNamesTheFileAndTheReason) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.csv");
    std::string data = "previous";
    MessageDataResult r = BuildMessageData(FileProfile(missing), data);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(missing + ": ")) << r.error.toStdString();
    // The name is followed by a colon and a blank, two characters, so a longer text shows that a
    // reason comes after them.
    EXPECT_GT(r.error.size(), missing.size() + 2);
    EXPECT_EQ(data, "");
    EXPECT_EQ(r.length, 0);


    // More than MQ's largest message: refused before anything is read (the
    // file is sparse, so it costs no disk space).
    const QString huge = dir.filePath("huge.csv");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64{kMaxMessageDataBytes} + 1));
    }
    data = "previous";
    r = BuildMessageData(FileProfile(huge), data);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, huge + ": holds more than the largest MQ message (104857600 bytes)");
    EXPECT_EQ(data, "");
    EXPECT_EQ(r.length, 0);

    data = "previous";
    r = BuildMessageData(FileProfile(""), data);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(data, "");
}

TEST(MessageDataTest, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo), 0600), 0);
    const QString zero = dir.filePath("zero-device");
    ASSERT_EQ(mknod(QFile::encodeName(zero), S_IFCHR | 0666, makedev(1, 5)), 0)
        << std::strerror(errno);
    const QString link = dir.filePath("link-to-fifo");
    // The target is relative and resolves against the folder of the link itself, so it reaches the
    // FIFO made above. The error must name what the link leads to, not the link.
    ASSERT_EQ(symlink("fifo", QFile::encodeName(link)), 0);

    const std::pair<QString, const char*> cases[] = {
        {fifo, "a FIFO"}, {zero, "a character device"}, {link, "a FIFO"}, {dir.path(), "a folder"}};
    for (const auto& [path, kind] : cases) {
        // Runs apart, so that a build that blocks fails the test instead of
        // hanging it.
        auto build = std::async(std::launch::async, [path = path] {
            std::string data = "previous";
            MessageDataResult r = BuildMessageData(FileProfile(path), data);
            return std::make_pair(r, data);
        });
        // The future from std::async waits for its task when it is destroyed, so merely leaving
        // the loop would hang on a blocked build. Opening the FIFO for writing releases a reader
        // that is waiting for a writer.
        if (build.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << path.toStdString() << " blocked the build";
            const int writer = ::open(QFile::encodeName(fifo), O_WRONLY);  // lets it go
            build.wait();
            ::close(writer);
            continue;
        }
        const auto [r, data] = build.get();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, path + ": is " + kind + ", not a regular file");
        EXPECT_EQ(data, "");
        EXPECT_EQ(r.length, 0);
    }
}

TEST(MessageDataTest, GeneratedDataStopsAtTheLargestMQMessage) {
    // The limit is tested from both sides: 104857600 builds a string of that full size, 104857601
    // is refused, and INT32_MAX would expose arithmetic that overflows near the top of the type.
    const struct {
        int32_t size;
        bool ok;
    } cases[] = {{kMaxMessageDataBytes, true}, {kMaxMessageDataBytes + 1, false}, {INT32_MAX, false}};
    for (const auto& c : cases) {
        ProfileSettings p;
        p.MessageDataSize = c.size;
        std::string data = "previous";
        const MessageDataResult r = BuildMessageData(p, data);
        EXPECT_EQ(r.ok, c.ok) << c.size;
        EXPECT_EQ(r.length, c.ok ? c.size : 0);
        EXPECT_EQ(data.size(), size_t(r.length));
        if (!c.ok) {
            EXPECT_EQ(r.error, QString("%1 bytes of message data are more than the largest MQ "
                                       "message (104857600 bytes)")
                                   .arg(c.size));
        }
    }
}
