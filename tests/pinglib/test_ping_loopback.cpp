// Real ICMP echoes to 127.0.0.1 through the library, in this process (raw socket as root).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pinglib/kavelin_ping.h"

// posix_spawnp further down hands this to the system ping, so the child gets this process's
// environment; POSIX leaves the declaration to the program.
extern char** environ;

namespace {

// The numbers start at -1 and ParseReply writes nothing on a mismatch, so a failed parse leaves
// these defaults in place.
struct ReplyLine {
    std::string address;
    int bytes = -1;
    int time = -1;
    int ttl = -1;
};

// Parses either reply format; false when the text is not a reply line of that format.
bool ParseReply(const std::string& text, int32_t format, ReplyLine* reply) {
    // Format 1 selects the readable pattern and every other value the separated one. Being
    // function-local statics, both are compiled once, and that first use is also thread-safe when
    // the concurrency test calls from eight threads.
    static const std::regex readable(
        R"(^Reply from ([0-9.]+): (-?\d+) bytes, time: (-?\d+) ms, TTL: (-?\d+) ms$)");
    static const std::regex separated(R"(^([0-9.]+),, (-?\d+), (-?\d+), (-?\d+)$)");
    std::smatch m;
    // regex_match must cover the whole text, so a cut line, an extra character or a trailing
    // newline counts as no reply.
    if (!std::regex_match(text, m, format == 1 ? readable : separated)) {
        return false;
    }
    reply->address = m[1];
    // The groups hold only digits with an optional minus sign, so stoi can fail only on a number
    // too large for int, and then it throws.
    reply->bytes = std::stoi(m[2]);
    reply->time = std::stoi(m[3]);
    reply->ttl = std::stoi(m[4]);
    return true;
}

// Returns what Ping wrote, up to its terminator. Called from several threads at once, it shares
// nothing between calls because the buffer is local.
std::string CallPing(const char* host, int32_t size, int16_t ttl = 128, int16_t timeout = 2,
                     int32_t format = 1) {
    char out[256];
    // The filling makes a missing terminator visible: the X characters would follow the text, and
    // strnlen then stops at 256 instead of reading on.
    std::memset(out, 'X', sizeof out);
    Ping(out, sizeof out, host, size, ttl, timeout, format);
    return std::string(out, strnlen(out, sizeof out));
}

int DefaultTtl() {
    std::ifstream in("/proc/sys/net/ipv4/ip_default_ttl");
    // Stays 0 when the file can't be opened or read, which the reply test rules out with its check
    // for a value above 0.
    int ttl = 0;
    in >> ttl;
    return ttl;
}

// The count includes the descriptor that opendir itself holds. Both calls of the leak test include
// it, so it cancels out in the comparison.
int OpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        // Skips the "." and ".." entries, which are not descriptors.
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

// The sockets this process holds, by descriptor: inode.
std::map<int, std::string> Sockets() {
    std::map<int, std::string> sockets;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir)) {
        char target[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (entry->d_name[0] != '.' && readlink(path.c_str(), target, sizeof target - 1) > 0 &&
            std::strncmp(target, "socket:", 7) == 0) {
            sockets[std::atoi(entry->d_name)] = target;
        }
    }
    closedir(dir);
    return sockets;
}

bool IsReply(const std::string& text, int bytes) {
    ReplyLine reply;
    return ParseReply(text, 1, &reply) && reply.bytes == bytes && reply.address == "127.0.0.1";
}

// The system's ping with these arguments, its output discarded; -1 when it cannot be started.
pid_t SpawnSystemPing(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "ping");
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "ping", &actions, nullptr,
                                     const_cast<char**>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// "Icmp: ... InEchos ..." from /proc/net/snmp: echo requests this host has received.
long EchoRequestsReceived() {
    std::ifstream in("/proc/net/snmp");
    std::string names, values;
    // The file comes in pairs, a line of names and then a line of values with the same prefix, so
    // two lines are read per step to stay aligned. The colon in the prefix test keeps an
    // "IcmpMsg:" pair from matching.
    while (std::getline(in, names) && std::getline(in, values)) {
        if (names.rfind("Icmp:", 0) != 0) {
            continue;
        }
        std::istringstream n(names), v(values);
        std::string name, value;
        // Both lines are walked word by word in step, the prefix being the first pair, so a value
        // is found by the position of its name.
        while (n >> name && v >> value) {
            if (name == "InEchos") {
                return std::stol(value);
            }
        }
    }
    // Also the result when the file can't be read; the callers use only differences between two
    // readings.
    return -1;
}

TEST(PingLoopback, ReplyCountsTheIpHeaderAndClampsLargeSizes) {
    struct Case {
        int32_t size;
        int bytes;
    };
    // Below 32 only header and timestamp go out; odd lengths exercise the checksum's last byte
    // (the kernel answers only a request whose checksum is right).
    const Case cases[] = {{10, 32},     {-5, 32},       {32, 32},       {33, 33},       {100, 100},
                          {1001, 1001}, {51200, 51200}, {51201, 51200}, {100000, 51200}};
    // The requests go out with TTL 128 while the host's default is expected back, for example 64.
    // A library that merely repeated its argument would fail wherever the two differ.
    const int expectedTtl = DefaultTtl();
    ASSERT_GT(expectedTtl, 0);
    // Format 2 has to give the same separated form as 0, since ParseReply uses the readable
    // pattern for 1 alone.
    for (int32_t format : {1, 0, 2}) {
        for (const Case& c : cases) {
            const std::string text = CallPing("127.0.0.1", c.size, 128, 2, format);
            ReplyLine reply;
            ASSERT_TRUE(ParseReply(text, format, &reply))
                << "size " << c.size << " format " << format << ": " << text;
            EXPECT_EQ(reply.address, "127.0.0.1");
            EXPECT_EQ(reply.bytes, c.bytes) << "size " << c.size;
            EXPECT_GE(reply.time, 0);
            EXPECT_LT(reply.time, 1000);
            EXPECT_EQ(reply.ttl, expectedTtl) << "the reply's own TTL";
        }
    }
}

// ParseReply accepts only digits and dots as an address, so the name has to resolve to IPv4 even
// where the hosts file also lists ::1.
TEST(PingLoopback, NameFromHostsFileResolves) {
    ReplyLine reply;
    const std::string text = CallPing("localhost", 64);
    ASSERT_TRUE(ParseReply(text, 1, &reply)) << text;
    EXPECT_EQ(reply.address, "127.0.0.1");
    EXPECT_EQ(reply.bytes, 64);
}

// With a null host the name part of the message is empty, which leaves the blank directly before
// the newline.
TEST(PingLoopback, MissingHostGivesTheResolveText) {
    char out[256];
    Ping(out, sizeof out, nullptr, 32, 128, 1, 1);
    EXPECT_STREQ(out, "Unable to resolve \n");
}

TEST(PingLoopback, OutputNeverExceedsTheGivenSize) {
    const std::string full = CallPing("127.0.0.1", 64);
    // The prefix checked here is 30 characters long and has no time in it. The largest size below,
    // 31, leaves room for exactly these 30 plus the terminator, so lines from different echoes can
    // be compared without the varying time getting in.
    ASSERT_EQ(full.rfind("Reply from 127.0.0.1: 64 bytes", 0), 0u) << full;
    for (int32_t outSize : {1, 2, 10, 31}) {
        char out[64];
        std::memset(out, 'X', sizeof out);
        Ping(out, outSize, "127.0.0.1", 64, 128, 2, 1);
        // Building the string relies on a terminator inside the first outSize bytes. Size 1 has
        // room for nothing else, so the text is then empty.
        EXPECT_EQ(std::string(out), full.substr(0, outSize - 1)) << "outSize " << outSize;
        for (size_t i = outSize; i < sizeof out; ++i) {
            ASSERT_EQ(out[i], 'X') << "byte " << i << " written with outSize " << outSize;
        }
    }
    // A size of 0 or below has no room even for a terminator, so not one byte may change, and a
    // null buffer has to be survived.
    char untouched[8];
    std::memset(untouched, 'X', sizeof untouched);
    Ping(untouched, 0, "127.0.0.1", 64, 128, 1, 1);
    Ping(untouched, -1, "127.0.0.1", 64, 128, 1, 1);
    Ping(nullptr, 256, "127.0.0.1", 64, 128, 1, 1);
    EXPECT_EQ(std::string(untouched, sizeof untouched), "XXXXXXXX");
}

// Whether the reply is already there when the poll looks is a matter of timing, so a timeout and a
// correct reply both pass. What must hold in all 20 rounds is the quick return.
TEST(PingLoopback, TimeoutZeroPollsWithoutWaiting) {
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::string text = CallPing("127.0.0.1", 64, 128, 0);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(250));
        ReplyLine reply;
        EXPECT_TRUE(text == "Request timed out." ||
                    (ParseReply(text, 1, &reply) && reply.bytes == 64))
            << text;
    }
}

// Every raw socket sees every echo reply of the host, so each thread must pick its own;
// distinct sizes show whose reply was taken.
TEST(PingLoopback, ConcurrentCallsEachGetTheirOwnReply) {
    constexpr int kThreads = 8;
    constexpr int kCalls = 40;
    // Each thread writes only the element with its own index and the vectors keep their size, so
    // no lock is needed; the results are read after the joins.
    std::vector<int> wrongCount(kThreads, 0);
    std::vector<std::string> firstWrong(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrongCount, &firstWrong] {
            // Gives 40 for thread 0 up to 96 for thread 7. All lie between the limits of 32 and
            // 51200, so the reported count equals the size asked for and identifies the caller.
            const int32_t size = 40 + 8 * t;
            for (int i = 0; i < kCalls; ++i) {
                const std::string text = CallPing("127.0.0.1", size);
                ReplyLine reply;
                if (!ParseReply(text, 1, &reply) || reply.bytes != size) {
                    if (wrongCount[t]++ == 0) {
                        firstWrong[t] = text;
                    }
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrongCount[t], 0)
            << "thread " << t << " (size " << 40 + 8 * t << "), first: " << firstWrong[t];
    }
}

// A system ping of the same host floods the raw socket with foreign requests and replies
// of another size; none of them may be taken for ours.
TEST(PingLoopback, ConcurrentSystemPingDoesNotDisturbTheResult) {
    const pid_t pid = SpawnSystemPing({"-q", "-n", "-i", "0.002", "-s", "1400", "127.0.0.1"});
    ASSERT_GT(pid, 0);

    // Wait until its traffic flows, then keep calling until plenty of it has overlapped ours.
    const long spawnedAt = EchoRequestsReceived();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (EchoRequestsReceived() - spawnedAt < 5 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const long echoesBefore = EchoRequestsReceived();
    std::vector<std::string> wrong;
    long calls = 0;
    long foreignEchoes = 0;
    while ((calls < 300 || foreignEchoes < 100) && std::chrono::steady_clock::now() < giveUp) {
        const std::string text = CallPing("127.0.0.1", 100);
        ++calls;
        ReplyLine reply;
        if (!ParseReply(text, 1, &reply) || reply.bytes != 100 || reply.address != "127.0.0.1") {
            wrong.push_back(text);
        }
        foreignEchoes = EchoRequestsReceived() - echoesBefore - calls;
    }
    int status = 0;
    const bool stillRunning = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);

    ASSERT_TRUE(stillRunning) << "the system ping ended early";
    EXPECT_GE(foreignEchoes, 100) << "too little concurrent traffic to show anything";
    EXPECT_EQ(wrong.size(), 0u) << "first: " << (wrong.empty() ? "" : wrong.front());
}

// Under faketime this process's wall clock is not the kernel's, which stamps the replies: the
// stamp is then passed over, as after a step of the clock.
bool WallClockFaked() {
    const char* preload = std::getenv("LD_PRELOAD");
    return std::getenv("FAKETIME") != nullptr && preload != nullptr &&
           std::strstr(preload, "faketime") != nullptr;
}

// The figures of PingEcho agree with the line Ping writes for the same echo, and its microsecond
// round trip lies inside the time the call took.
TEST(PingLoopback, EchoFiguresMatchThePingLineAndTheCallsDuration) {
    const int expectedTtl = DefaultTtl();
    for (int32_t size : {10, 100, 1001, 51200, 70000}) {
        KavelinEcho echo;
        std::memset(&echo, 'X', sizeof echo);
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = PingEcho(&echo, sizeof echo, "127.0.0.1", size, 128, 2);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        ASSERT_EQ(result, 1) << "size " << size << ": " << echo.failure;
        EXPECT_EQ(echo.replied, 1);
        EXPECT_STREQ(echo.address, "127.0.0.1");
        EXPECT_STREQ(echo.failure, "");
        EXPECT_EQ(echo.ttl, expectedTtl);
        EXPECT_GT(echo.microseconds, 0);
        EXPECT_LE(echo.microseconds, took.count()) << "size " << size;
        EXPECT_GE(echo.milliseconds, 0);
        EXPECT_LE(echo.milliseconds, took.count() / 1000 + 1);
        // Loopback replies pass the kernel's receive path, which stamps them.
        EXPECT_EQ(echo.kernelTimestamp, WallClockFaked() ? 0 : 1) << "size " << size;
        ReplyLine line;
        const std::string text = CallPing("127.0.0.1", size, 128, 2, 0);
        ASSERT_TRUE(ParseReply(text, 0, &line)) << text;
        EXPECT_EQ(echo.bytes, line.bytes) << "size " << size;
    }
}

// Tells the two kinds of failure apart: 0 means the structure was filled in and carries a text, -1
// means the structure itself was unusable.
TEST(PingLoopback, EchoFailuresCarryPingsText) {
    KavelinEcho echo;
    EXPECT_EQ(PingEcho(&echo, sizeof echo, nullptr, 32, 128, 1), 0);
    EXPECT_EQ(echo.replied, 0);
    EXPECT_STREQ(echo.failure, "Unable to resolve \n");
    // A DNS label may have at most 63 characters, so this name can't resolve. The message would be
    // 18 + 308 = 326 characters and is expected to be cut to 255.
    const std::string longName = std::string(300, 'k') + ".invalid";
    EXPECT_EQ(PingEcho(&echo, sizeof echo, longName.c_str(), 32, 128, 1), 0);
    EXPECT_EQ(std::string(echo.failure), ("Unable to resolve " + longName).substr(0, 255));

    // A caller whose structure is smaller than the library's gets nothing written.
    char small[sizeof(KavelinEcho) - 1];
    std::memset(small, 'X', sizeof small);
    EXPECT_EQ(PingEcho(reinterpret_cast<KavelinEcho*>(small), sizeof small, "127.0.0.1", 32, 128,
                       1),
              -1);
    EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, 'X'));
    EXPECT_EQ(PingEcho(nullptr, sizeof echo, "127.0.0.1", 32, 128, 1), -1);
}

TEST(PingLoopback, NoDescriptorIsLeftAfterAThousandCalls) {
    CallPing("127.0.0.1", 32);  // the socket kept between calls is open from here on
    const int before = OpenDescriptors();
    for (int i = 0; i < 1000; ++i) {
        char out[256];
        switch (i % 4) {
            case 0:
                Ping(out, sizeof out, "127.0.0.1", 32 + i, 128, 1, 1);
                break;
            case 1:
                Ping(out, sizeof out, "127.0.0.1", 64, 64, 0, 0);
                break;
            case 2:
                Ping(out, sizeof out, nullptr, 64, 128, 1, 1);
                break;
            default: {
                Ping(out, 5, "localhost", 51200, 1, 1, 1);
                KavelinEcho echo;
                PingEcho(&echo, sizeof echo, i % 8 == 3 ? nullptr : "127.0.0.1", 64, 64, 1);
                break;
            }
        }
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// One socket serves every call, whatever the size and TTL: opening and setting one up for each
// echo cost more than the echo.
TEST(PingLoopback, OneSocketIsKeptForEveryCall) {
    ASSERT_TRUE(IsReply(CallPing("127.0.0.1", 64), 64));
    const auto kept = Sockets();
    ASSERT_EQ(kept.size(), 1u) << "no socket is kept after a call";
    for (int i = 0; i < 200; ++i) {
        const int32_t size = 32 + i;
        ASSERT_TRUE(IsReply(CallPing("127.0.0.1", size, static_cast<int16_t>(1 + i % 255)), size))
            << "call " << i;
    }
    EXPECT_EQ(Sockets(), kept);
}

// Bytes waiting in the receive queue of the raw socket with this inode ("socket:[N]").
long RawReceiveQueue(const std::string& socketLink) {
    const std::string inode = socketLink.substr(8, socketLink.size() - 9);
    std::ifstream in("/proc/net/raw");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string sl, local, remote, st, queues, tr, retransmit, uid, timeout, node;
        fields >> sl >> local >> remote >> st >> queues >> tr >> retransmit >> uid >> timeout >>
            node;
        if (node == inode) {
            return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    return -1;
}

// A raw socket sees every echo reply of the host. Kept open between points, it would queue
// another program's flood until its own reply no longer fits: only its own replies get in.
TEST(PingLoopback, AKeptRawSocketQueuesNoForeignReplies) {
    ASSERT_TRUE(IsReply(CallPing("127.0.0.1", 64), 64));
    const auto kept = Sockets();
    ASSERT_EQ(kept.size(), 1u);
    const pid_t pid = SpawnSystemPing({"-f", "-q", "-n", "-c", "3000", "127.0.0.1"});
    ASSERT_GT(pid, 0);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the flood did not run";
    EXPECT_EQ(RawReceiveQueue(kept.begin()->second), 0);
    EXPECT_TRUE(IsReply(CallPing("127.0.0.1", 100), 100));
}

// The caller closed the kept socket and the number now names a pipe: the library must not send
// into it, and must open a socket of its own again.
TEST(PingLoopback, ADescriptorReusedBehindTheLibraryIsLeftAlone) {
    ASSERT_TRUE(IsReply(CallPing("127.0.0.1", 64), 64));
    const auto kept = Sockets();
    ASSERT_EQ(kept.size(), 1u);
    const int number = kept.begin()->first;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(dup2(pipeEnds[1], number), number);
    close(pipeEnds[1]);

    EXPECT_TRUE(IsReply(CallPing("127.0.0.1", 100), 100));
    KavelinEcho echo;
    EXPECT_EQ(PingEcho(&echo, sizeof echo, "127.0.0.1", 100, 128, 2), 1) << echo.failure;
    struct stat status;
    ASSERT_EQ(fstat(number, &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    char sink[16];
    EXPECT_EQ(read(pipeEnds[0], sink, sizeof sink), -1) << "the library wrote into the pipe";
    close(pipeEnds[0]);
    close(number);
    EXPECT_EQ(Sockets().size(), 1u);
}

// A forked child shares the parent's socket, so either could read the other's replies (or drop
// them as stale); the child must use a socket of its own, and leave the parent's open.
TEST(PingLoopback, AForkedChildPingsOnASocketOfItsOwn) {
    ASSERT_TRUE(IsReply(CallPing("127.0.0.1", 64), 64));
    const auto parentSockets = Sockets();
    ASSERT_EQ(parentSockets.size(), 1u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (!IsReply(CallPing("127.0.0.1", 200), 200)) {
                status |= 1;
            }
        }
        const auto own = Sockets();
        if (own.size() != 1 || own.begin()->second == parentSockets.begin()->second) {
            status |= 2;
        }
        _exit(status);
    }
    int wrong = 0;
    for (int i = 0; i < 100; ++i) {
        wrong += IsReply(CallPing("127.0.0.1", 300), 300) ? 0 : 1;
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the child missed replies";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the child used the parent's socket";
    EXPECT_EQ(wrong, 0) << "the parent missed replies";
    EXPECT_EQ(Sockets(), parentSockets);
    EXPECT_TRUE(IsReply(CallPing("127.0.0.1", 64), 64));
}

// With no descriptor left, the text names that error (EMFILE), not the refusal of the datagram
// socket tried after the raw one (EACCES where the ping group range is closed, as in a new
// network namespace).
TEST(PingLoopback, NoFreeDescriptorIsNamedAsSuch) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0) {
            _exit(10);
        }
        for (const auto& [number, inode] : Sockets()) {
            close(number);
        }
        const int lowestFree = dup(0);
        close(lowestFree);
        const rlimit limit = {static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            _exit(11);
        }
        const std::string text = CallPing("127.0.0.1", 64);
        KavelinEcho echo;
        PingEcho(&echo, sizeof echo, "127.0.0.1", 64, 128, 1);
        if (text != "WSASocket() failed: 24\n" || std::string(echo.failure) != text) {
            std::fprintf(stderr, "Ping: '%s', PingEcho: '%s'\n", text.c_str(), echo.failure);
            _exit(12);
        }
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
