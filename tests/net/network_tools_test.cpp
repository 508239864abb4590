// Route tracing and the ping test with the real programs and the real ping
// library. Runs through own_netns.sh: in a network namespace of its own, with
// KAVELIN_SILENT_HOST naming an address where nothing answers.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "engine/PingLoader.h"
#include "net/PingTest.h"
#include "net/Traceroute.h"
#include "tests/net/OwnNetns.h"
#include "tests/net/QtPrinters.h"

namespace {

// A trace as the dialog sees it: every piece of text, and the end.
struct Recorder {
    // Both lambdas keep this pointer, so a Recorder has to stay where it was built. Create it
    // before Start, or the first pieces of text could be missed.
    explicit Recorder(Traceroute& trace) {
        QObject::connect(&trace, &Traceroute::outputArrived,
                         [this](const QString& text) { texts << text; });
        QObject::connect(&trace, &Traceroute::finished, [this](int code) {
            exitCode = code;
            ended = true;
        });
    }
    QStringList texts;
    // Starts at a value the tests never expect from a trace: 0 stands for a normal end and -1 for
    // a cancelled one.
    int exitCode = -2;
    bool ended = false;
};

// A folder that holds links to the named installed programs only.
QString FolderWith(const QTemporaryDir& dir, const QStringList& programs) {
    for (const QString& name : programs) {
        // The folders are given outright, so the search path of the user running the test plays no
        // part.
        const QString installed =
            QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
        EXPECT_FALSE(installed.isEmpty()) << name.toStdString() << " is not installed";
        // The link keeps the program's own name, because FindProgram looks for it by that name.
        EXPECT_TRUE(QFile::link(installed, dir.filePath(name)));
    }
    return dir.path();
}

TEST(Traceroute, TakesTracerouteElseTracepathAndNamesBothWhenNeitherIsThere) {
    QTemporaryDir none, onlyTracepath, both;
    EXPECT_EQ(Traceroute::FindProgram({none.path()}), "");
    Traceroute trace;
    EXPECT_FALSE(trace.Start("127.0.0.1", {none.path()}));
    EXPECT_TRUE(trace.Error().contains("traceroute")) << trace.Error().toStdString();
    EXPECT_TRUE(trace.Error().contains("tracepath")) << trace.Error().toStdString();
    EXPECT_FALSE(trace.IsRunning());

    FolderWith(onlyTracepath, {"tracepath"});
    // A folder with neither program is passed over and the search goes on to the next one.
    EXPECT_EQ(Traceroute::FindProgram({none.path(), onlyTracepath.path()}),
              onlyTracepath.filePath("tracepath"));
    FolderWith(both, {"tracepath", "traceroute"});
    // With both in one folder traceroute wins, although tracepath was linked first.
    EXPECT_EQ(Traceroute::FindProgram({both.path()}), both.filePath("traceroute"));
    // Debian keeps traceroute in /usr/sbin, which a user's search path may lack.
    EXPECT_TRUE(Traceroute::DefaultFolders().contains("/usr/sbin"));
    // Only the outer blanks go: "  -n host " becomes the single argument "-n host". The "--"
    // before it ends the options, so the leading dash is not read as one.
    EXPECT_EQ(Traceroute::Arguments("  -n host "), (QStringList{"--", "-n host"}));
}

TEST(Traceroute, ShowsTheOutputOfATraceToLoopback) {
    // traceroute times a hop with the kernel's stamp and its own wall clock: under faketime
    // it runs on the machine's clock, or its times come out negative.
    struct MachineClock {
        // A member initializer runs before the constructor body, so the old value is saved before
        // the variable is unset. Child processes inherit the environment when they start, so this
        // object must outlive both Start calls below.
        QByteArray preload = qgetenv("LD_PRELOAD");
        MachineClock() { qunsetenv("LD_PRELOAD"); }
        ~MachineClock() {
            // Null means the variable was not set before, and then it stays unset.
            if (!preload.isNull())
                qputenv("LD_PRELOAD", preload);
        }
    } machineClock;
    Traceroute trace;
    Recorder seen(trace);
    ASSERT_TRUE(trace.Start(" 127.0.0.1 ")) << trace.Error().toStdString();
    ASSERT_TRUE(WaitFor([&] { return seen.ended; }, 20000));
    EXPECT_EQ(seen.exitCode, 0);
    const QString output = QString::fromLocal8Bit(trace.Output());
    EXPECT_TRUE(output.startsWith("traceroute to 127.0.0.1 (127.0.0.1), 30 hops max"))
        << output.toStdString();
    // The time may hold only digits and dots, so a negative one such as "-0.5 ms" does not match.
    EXPECT_TRUE(output.contains(QRegularExpression("\n 1  \\S+ \\(127\\.0\\.0\\.1\\)  [0-9.]+ ms")))
        << output.toStdString();
    // The pieces joined in order of arrival must equal the whole output: nothing lost, doubled or
    // swapped.
    EXPECT_EQ(seen.texts.join(QString()), output);

    QTemporaryDir dir;
    Traceroute path;
    Recorder pathSeen(path);
    // The folder offers tracepath alone, which forces the fallback to run for real.
    ASSERT_TRUE(path.Start("127.0.0.1", {FolderWith(dir, {"tracepath"})}));
    ASSERT_TRUE(WaitFor([&] { return pathSeen.ended; }, 20000));
    EXPECT_TRUE(QString(path.Output()).contains("reached")) << path.Output().toStdString();
}

TEST(Traceroute, AHostIsOneArgumentAndNeverACommandOrAnOption) {
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    // A relative "touch INJECTED" run by a shell would create its file in the current folder, so
    // that is moved to an empty one that can be checked afterwards.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    // The first two hosts would create the file if a shell read them; the last two would be taken
    // as options without the "--".
    for (const QString& host : {QString("; touch INJECTED"), QString("$(touch INJECTED)"),
                                QString("-n"), QString("--help")}) {
        Traceroute trace;
        Recorder seen(trace);
        ASSERT_TRUE(trace.Start(host));
        ASSERT_TRUE(WaitFor([&] { return seen.ended; }, 20000)) << host.toStdString();
        const QString output = QString::fromLocal8Bit(trace.Output());
        // traceroute's own complaint, on standard error, names the whole text as argument 1.
        EXPECT_TRUE(output.contains("cmdline arg `" + host + "' on position 1 (argc 2)"))
            << output.toStdString();
        EXPECT_NE(seen.exitCode, 0);

        // Byte for byte what the program writes to both streams.
        QProcess direct;
        // The shell gets the program as $0 and the host as $1. Quoted expansions are not parsed
        // again, so "$(touch INJECTED)" stays plain text here too, and 2>&1 puts both streams into
        // one.
        direct.start("/bin/sh", {"-c", "\"$0\" -- \"$1\" 2>&1", trace.Program(), host});
        ASSERT_TRUE(direct.waitForFinished(20000));
        EXPECT_EQ(trace.Output(), direct.readAllStandardOutput());
    }
    EXPECT_FALSE(QFile::exists(work.filePath("INJECTED")));
    EXPECT_FALSE(QFile::exists(QDir::temp().filePath("INJECTED")));
    // The current folder belongs to the whole process, so it is put back for later tests, and
    // before the temporary folder is removed.
    QDir::setCurrent(before);
}

TEST(Traceroute, CancelEndsARunningTrace) {
    ASSERT_FALSE(SilentHost().isEmpty()) << "run through own_netns.sh";
    Traceroute trace;
    Recorder seen(trace);
    ASSERT_TRUE(trace.Start(SilentHost()));
    // Kept now, because the process itself is checked after the trace has ended.
    const qint64 pid = trace.ProcessId();
    ASSERT_GT(pid, 0);
    // The first line shows while the trace still runs.
    ASSERT_TRUE(WaitFor([&] { return !seen.texts.isEmpty(); }, 10000));
    EXPECT_TRUE(seen.texts.join(QString()).startsWith("traceroute to " + SilentHost()));
    // Nothing answers: without Cancel it would go on for minutes.
    EXPECT_FALSE(WaitFor([&] { return seen.ended; }, 500));
    EXPECT_TRUE(trace.IsRunning());

    trace.Cancel();
    ASSERT_TRUE(WaitFor([&] { return seen.ended; }, 5000));
    EXPECT_FALSE(trace.IsRunning());
    EXPECT_TRUE(trace.WasCancelled());
    EXPECT_EQ(seen.exitCode, -1);
    // Looks at the system's process and not only at the state the object reports.
    EXPECT_FALSE(ProcessExists(pid));
}

TEST(Traceroute, ATraceEndsWithItsOwner) {
    ASSERT_FALSE(SilentHost().isEmpty()) << "run through own_netns.sh";
    qint64 pid = 0;
    {
        Traceroute trace;
        ASSERT_TRUE(trace.Start(SilentHost()));
        pid = trace.ProcessId();
        ASSERT_TRUE(ProcessExists(pid));
    }
    // There is no wait here, so the destructor must have ended the process by the time it returns.
    EXPECT_FALSE(ProcessExists(pid));
}

// One counter of the "Icmp:" lines of /proc/net/snmp (this namespace only).
long IcmpCounter(const std::string& name) {
    std::ifstream in("/proc/net/snmp");
    std::string names, values;
    // The file comes in pairs of lines, names first and then values, each starting with the same
    // label.
    while (std::getline(in, names) && std::getline(in, values)) {
        if (names.rfind("Icmp:", 0) != 0)
            continue;
        std::istringstream n(names), v(values);
        std::string key, value;
        // Both lines are walked in step, so a name meets its own value: "Icmp: InMsgs InErrors"
        // over "Icmp: 5 0" gives 0 for InErrors.
        while (n >> key && v >> value)
            if (key == name)
                return std::stol(value);
    }
    // No counter is negative, so -1 tells a missing name from a count of 0.
    return -1;
}

TEST(TestPing, OneEchoWithThePageValues) {
    const long before = IcmpCounter("OutEchos");
    ASSERT_GE(before, 0);
    const QString reply = TestPing("  127.0.0.1 ", " 64", "2 ", 100);
    EXPECT_TRUE(reply.contains(
        QRegularExpression(R"(^Reply from 127\.0\.0\.1: 100 bytes, time: \d+ ms, TTL: \d+ ms$)")))
        << reply.toStdString();
    // An exact count works because the namespace is the test's own; it shows that one echo went
    // out, not several.
    EXPECT_EQ(IcmpCounter("OutEchos"), before + 1);
    // The library's own report of a failure is shown as it is.
    EXPECT_EQ(TestPing(SilentHost(), "64", "0", 32), "Request timed out.");
}

TEST(TestPing, AFieldThatIsNoWholeNumberSendsNothing) {
    const long before = IcmpCounter("OutEchos");
    // 70000 and -32769 are whole numbers but do not fit 16 bits, whose range is -32768 to 32767.
    const char* const bad[] = {"", " ", "1.5", "abc", "12a", "70000", "-32769", "1 2", "--1", "+"};
    for (const char* text : bad) {
        // Each bad text is tried in one field while the other is valid, so the message must name
        // the right field.
        EXPECT_EQ(TestPing("127.0.0.1", text, "1", 32),
                  "TTL must be a whole number. No ping was sent.")
            << text;
        EXPECT_EQ(TestPing("127.0.0.1", "64", text, 32),
                  "Timeout (s) must be a whole number. No ping was sent.")
            << text;
    }
    EXPECT_EQ(TestPing("127.0.0.1", "64", "1", -1),
              "Select a Buffer Size first. No ping was sent.");
    // The messages claim that nothing was sent; the unchanged counter proves it.
    EXPECT_EQ(IcmpCounter("OutEchos"), before);

    EXPECT_EQ(WholeNumber16(" 128 "), 128);
    EXPECT_EQ(WholeNumber16("+5"), 5);
    EXPECT_EQ(WholeNumber16("-32768"), -32768);
    EXPECT_EQ(WholeNumber16("32767"), 32767);
    EXPECT_EQ(WholeNumber16("007"), 7);
}

// Runs in a copy of this program that has no ping library beside it.
TEST(TestPingWithoutLibrary, NamesTheLibraryAndTheLoaderError) {
    // In a normal run the library may be present, so the test only counts in the child process
    // that sets this variable.
    if (qEnvironmentVariable("KAVELIN_PING_LIBRARY_ABSENT") != "1")
        GTEST_SKIP() << "runs in the copy started by TestPing.NamesAMissingLibrary";
    ASSERT_FALSE(QFile::exists(PingLibraryPath()));
    const QString text = TestPing("127.0.0.1", "64", "1", 32);
    EXPECT_EQ(text, "The ping library " + PingLibraryPath() + " cannot be loaded:\n" +
                        PingLibraryPath() +
                        ": cannot open shared object file: No such file or "
                        "directory");
}

TEST(TestPing, NamesAMissingLibrary) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("bin"));
    const QString copy = dir.filePath("bin/network_tools_copy");
    // A real copy and not a link: on Linux a program's own path is reported with links resolved,
    // which would lead back to the original folder.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVELIN_PING_LIBRARY_ABSENT", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(copy, {"--gtest_filter=TestPingWithoutLibrary.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is also 0 when the test is skipped or the filter matches nothing, so the count
    // of passed tests has to show that it ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
