// Broker URLs and the .netrc rules of AMQP sessions.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <QDir>
#include <QFile>

#include "mq/amqp/AmqpUrl.h"
#include "mq/amqp/Netrc.h"

namespace {

TEST(AmqpUrl, HostPortAndSchemeWithTheirDefaults) {
    const struct {
        const char* text;
        bool tls;
        const char* host;
        const char* port;
        const char* user;
    } cases[] = {
        {"amqp://broker.example", false, "broker.example", "5672", ""},
        {"amqps://broker.example", true, "broker.example", "5671", ""},
        {"AMQP://10.1.2.3:15672/", false, "10.1.2.3", "15672", ""},
        {"amqps://[::1]:5999", true, "::1", "5999", ""},
        {"amqp://probe@mq.example:5672", false, "mq.example", "5672", "probe"},
    };
    for (const auto& c : cases) {
        const AmqpUrl url = AmqpUrl::Parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(url.ok()) << c.text << ": " << url.error.toStdString();
        EXPECT_EQ(url.tls, c.tls) << c.text;
        EXPECT_EQ(url.host.toStdString(), c.host) << c.text;
        EXPECT_EQ(url.port.toStdString(), c.port) << c.text;
        EXPECT_EQ(url.user.toStdString(), c.user) << c.text;
    }
    EXPECT_EQ(AmqpUrl::Parse("amqps://[::1]:5999").display().toStdString(), "amqps://[::1]:5999");
}

TEST(AmqpUrl, RefusesWhatIsNoBrokerUrl) {
    for (const char* text :
         {"", "   ", "broker:5672", "http://broker:5672", "amqp://", "amqp://broker:0",
          "amqp://broker:99999", "amqp://broker/vhost", "amqp://broker?x=1"}) {
        const AmqpUrl url = AmqpUrl::Parse(QString::fromUtf8(text));
        EXPECT_FALSE(url.ok()) << text;
        EXPECT_FALSE(url.carriesPassword) << text;
        EXPECT_FALSE(url.error.isEmpty()) << text;
    }
}

TEST(AmqpUrl, APasswordInTheUrlIsRefusedAndNeverRepeated) {
    for (const char* text : {"amqp://probe:s3cret@broker:5672", "amqps://:s3cret@broker",
                             "amqp://probe:s3cret@broker/vhost", "ftp://probe:s3cret@broker"}) {
        const AmqpUrl url = AmqpUrl::Parse(QString::fromUtf8(text));
        EXPECT_FALSE(url.ok()) << text;
        EXPECT_TRUE(url.carriesPassword) << text;
        EXPECT_FALSE(url.error.contains("s3cret")) << url.error.toStdString();
    }
    EXPECT_TRUE(AmqpUrl::Parse("amqp://probe:s3cret@broker").error.contains(".netrc"));
}

class NetrcFile : public ::testing::Test {
  protected:
    QString path = QDir::tempPath() + "/netrc";
    void Write(const QByteArray& text, mode_t mode = 0600) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(text), text.size());
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
};

TEST_F(NetrcFile, PicksTheMachineEntryThenTheDefault) {
    Write(
        "# comment-free format, tokens on any lines\n"
        "machine other.example login x password y\n"
        "macdef init\n"
        "machine broker.example login trap password trap\n"
        "\n"
        "machine Broker.Example\n"
        "  login probe\n"
        "  password \"two words\"\n"
        "machine broker.example login second password pw2\n"
        "default login anon password pw0\n");
    const struct {
        const char* host;
        const char* user;
        bool found;
        const char* login;
        const char* password;
    } cases[] = {
        {"broker.example", "", true, "probe", "two words"},   // first entry, host case ignored
        {"broker.example", "second", true, "second", "pw2"},  // the entry for that login
        {"unknown.example", "", true, "anon", "pw0"},         // the default entry
        {"unknown.example", "nobody", false, "", ""},         // nothing for that login
    };
    for (const auto& c : cases) {
        const NetrcEntry e = NetrcEntry::Lookup(path, c.host, c.user);
        EXPECT_TRUE(e.error.isEmpty()) << e.error.toStdString();
        EXPECT_EQ(e.found, c.found) << c.host << " " << c.user;
        EXPECT_EQ(e.login.toStdString(), c.login) << c.host << " " << c.user;
        EXPECT_EQ(e.password.toStdString(), c.password) << c.host << " " << c.user;
    }
}

TEST_F(NetrcFile, AFileOthersCanReadOrWriteIsRefused) {
    for (mode_t mode : {0644, 0640, 0604, 0620, 0602}) {
        Write("machine broker.example login probe password pw\n", mode);
        const NetrcEntry e = NetrcEntry::Lookup(path, "broker.example", "");
        EXPECT_FALSE(e.found) << std::oct << mode;
        EXPECT_TRUE(e.error.contains("chmod 600")) << e.error.toStdString();
        EXPECT_TRUE(e.password.isEmpty());
    }
    Write("machine broker.example login probe password pw\n", 0400);
    EXPECT_TRUE(NetrcEntry::Lookup(path, "broker.example", "").found);
}

TEST_F(NetrcFile, AMissingFileIsNoError) {
    const NetrcEntry e = NetrcEntry::Lookup(path + ".none", "broker.example", "");
    EXPECT_FALSE(e.found);
    EXPECT_TRUE(e.error.isEmpty());
}

TEST_F(NetrcFile, OnlyARegularFileOfASaneSizeIsRead) {
    // A FIFO without a writer: opened once, without blocking, and refused.
    QFile::remove(path);
    ASSERT_EQ(mkfifo(QFile::encodeName(path), 0600), 0);
    auto lookup = std::async(std::launch::async,
                             [this] { return NetrcEntry::Lookup(path, "broker.example", ""); });
    if (lookup.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the FIFO blocked the lookup";
        const int writer = ::open(QFile::encodeName(path), O_WRONLY);  // lets it go
        lookup.wait();
        ::close(writer);
        return;
    }
    NetrcEntry e = lookup.get();
    EXPECT_FALSE(e.found);
    EXPECT_EQ(e.error, path + " cannot be read: is a FIFO, not a regular file");
    ASSERT_TRUE(QFile::remove(path));

    ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(path)), 0);
    e = NetrcEntry::Lookup(path, "broker.example", "");
    EXPECT_EQ(e.error, path + " cannot be read: is a character device, not a regular file");
    ASSERT_TRUE(QFile::remove(path));

    Write("machine broker.example login probe password pw\n" + QByteArray(2 << 20, '\n'));
    e = NetrcEntry::Lookup(path, "broker.example", "");
    EXPECT_FALSE(e.found);
    EXPECT_EQ(e.error, path + " cannot be read: is larger than 1048576 bytes");
}

}  // namespace
