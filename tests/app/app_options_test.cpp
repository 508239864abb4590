// The command line as people used to GNU tools write it: options last or as
// --option=value, -h, streams for JSON Lines, exit statuses a script can
// rely on, and the progress line on a terminal.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>

#include "engine/CommandLine.h"
#include "settings/Paths.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Starts the program with command lines of many shapes and checks its exit code, both output
// streams and the files it writes. The tests expect 0 for a run that worked, 1 for one without a
// successful point and 2 for a command line that is refused. Counted runs end by themselves;
// scheduled ones are watched through their output or autosave until enough has arrived, and are
// then ended with SIGTERM. Where the progress line matters, script(1) supplies the terminal. JSON
// Lines are split at line breaks and parsed one by one, passing over the empty piece after the
// last break.
QList<QJsonObject> JsonObjects(const QByteArray& text) {
    QList<QJsonObject> objects;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        EXPECT_TRUE(doc.isObject()) << line.toStdString();
        objects << doc.object();
    }
    return objects;
}

// A file that cannot be opened gives an empty array, so a missing file shows up as a failed check
// on its contents.
QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The processes that `pid` started (script(1) starts the program it shows).
QList<pid_t> ChildrenOf(qint64 pid) {
    QList<pid_t> children;
    // One arg() call fills both places, because QString replaces every %1. The thread whose id
    // equals the process id is the main thread, so children started by other threads are not
    // listed.
    const QByteArray list = ReadAll(QString("/proc/%1/task/%1/children").arg(pid));
    // The ids are separated by spaces, and a space may follow the last: "12 15 " gives "12", "15"
    // and an empty piece, which is dropped.
    for (const QByteArray& child : list.split(' ')) {
        if (!child.trimmed().isEmpty())
            children << static_cast<pid_t>(child.trimmed().toInt());
    }
    return children;
}

// Reads what p writes until `wanted` shows up, p ends, or 30 s have passed.
QByteArray AwaitOutput(QProcess& p, const QByteArray& wanted, QByteArray seen = {}) {
    QDeadlineTimer deadline(30000);
    while (!seen.contains(wanted) && !deadline.hasExpired() && p.state() == QProcess::Running) {
        // Waits at most 100 ms at a time, so that the deadline and the state of the process are
        // looked at again even when nothing arrives.
        p.waitForReadyRead(100);
        // This takes the bytes out of p. A caller that needs the whole output must keep what is
        // returned and append what it reads later.
        seen += p.readAllStandardOutput();
    }
    return seen;
}

// Adds nothing to AppTest but a suite name for these tests.
class OptionsTest : public AppTest {};

TEST_F(OptionsTest, RunOptionsAreTakenWhereverAKeyCouldStand) {
    const QString file = dir + "/late.txt";
    const QString jsonl = dir + "/late.jsonl";
    // The same run each time, with --jsonl last, in the middle and first, and with its value as a
    // separate argument or after an equals sign.
    const QList<QStringList> lines = {
        {"-p", "Loop", "-n", "2", "-w", "0", "-f", file, "--jsonl", jsonl},
        {"-p", "Loop", "-n", "2", "-w", "0", "-f", file, "--jsonl=" + jsonl},
        {"-p", "Loop", "--jsonl", jsonl, "-n", "2", "-w", "0", "-f", file},
        {"--jsonl=" + jsonl, "-p", "Loop", "-n", "2", "-w", "0", "-f", file},
        // Beyond the ten arguments of the run: the options are not among them.
        {"-p", "Loop", "-n", "2", "-w", "0", "-k", "1", "-f", file, "--jsonl", jsonl},
    };
    for (const QStringList& args : lines) {
        // Both files go before each round, since the ones from the round before would satisfy the
        // checks below.
        QFile::remove(file);
        QFile::remove(jsonl);
        const Result r = RunKavelin(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_EQ(ResultRows(file).size(), 2) << args.join(' ').toStdString();
        // run_start, two points, run_end
        EXPECT_EQ(JsonObjects(ReadAll(jsonl)).size(), 4) << args.join(' ').toStdString();
    }

    // The example of a report: --metrics last was dropped without a word.
    QTcpServer taken;
    // The listener holds its port until the test ends, so the program cannot bind it. The
    // complaint about the address then proves that --metrics was read, and the exit code of 0 that
    // the run went on without it.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    const QString address = QString("127.0.0.1:%1").arg(taken.serverPort());
    for (const QString& option : {QString("--metrics"), QString("--metrics=")}) {
        QStringList args = {"-p", "Loop", "-n", "2", "-w", "0", "-f", file};
        // A trailing equals sign joins option and address into one argument; otherwise they are
        // passed as two.
        args << (option.endsWith('=') ? QStringList{option + address}
                                      : QStringList{option, address});
        const Result r = RunKavelin(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.err.startsWith("kavelin: cannot serve /metrics on " + address))
            << r.err.toStdString();
    }
}

TEST_F(OptionsTest, AValueIsNeverTakenForAnOption) {
    // "-f --metrics" names the results file; so does GNU getopt.
    QProcess p;
    // The results file is named without a folder and so lands in the working folder of the
    // process, where the last check looks for it.
    p.setWorkingDirectory(dir);
    p.start(Kavelin(), {"-p", "Loop", "-n", "2", "-w", "0", "-f", "--metrics"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(ResultRows(dir + "/--metrics").size(), 2);
}

TEST_F(OptionsTest, OtherOptionsAmongTheArgumentsOfARunAreRefused) {
    const QString file = dir + "/refused.txt";
    // `said` is only the beginning of the expected error text, because the usage text may follow
    // it.
    const struct {
        QStringList args;
        QString said;
    } cases[] = {
        {{"-p", "Loop", "-n", "2", "-f", file, "--version"},
         "kavelin: --version cannot stand among the arguments of a run"},
        {{"-p", "Loop", "-n", "2", "-f", file, "--quiet"},
         "kavelin: --quiet cannot stand among the arguments of a run"},
        {{"-p", "Loop", "--export-settings=x.reg", "-n", "2", "-f", file},
         "kavelin: --export-settings cannot stand among the arguments of a run"},
        {{"-p", "Loop", "-n", "2", "-f", file, "--jsonl"}, "kavelin: --jsonl needs a value\n"},
    };
    for (const auto& c : cases) {
        const Result r = RunKavelin(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(c.said)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // The refusal must come before the run starts; a file here would mean that points had been
        // measured.
        EXPECT_FALSE(QFile::exists(file)) << "nothing is measured";
    }
    const Result usage = RunKavelin(cases[0].args);
    EXPECT_TRUE(usage.err.contains(UsageText("kavelin"))) << "with the usage text";
}

TEST_F(OptionsTest, HelpIsAskedForWithDashHOrDoubleDashHelpAnywhere) {
    const QString file = dir + "/helped.txt";
    // This output is the standard against which the other ways of asking are compared.
    const Result help = RunKavelin({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("-schedultask ProfileName")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("Exit status"));
    // The second list is a complete run with --help at its end. Help wins over the run, so the
    // file checked after the loop must not exist.
    for (const QStringList& args :
         {QStringList{"-h"}, QStringList{"-p", "Loop", "-n", "2", "-f", file, "--help"}}) {
        const Result r = RunKavelin(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_EQ(r.out, help.out) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(file));
    // An option that takes no value refuses one and does not ignore it.
    const Result v = RunKavelin({"--version=2"});
    EXPECT_EQ(v.exitCode, 2);
    EXPECT_EQ(v.err, "kavelin: --version takes no value\n");
}

TEST_F(OptionsTest, ProgramOptionsTakeTheirValueAfterAnEqualsSign) {
    const QString reg = dir + "/equals.reg";
    const Result e = RunKavelin({"--export-settings=" + reg});
    EXPECT_EQ(e.exitCode, 0) << e.err.toStdString();
    EXPECT_TRUE(ReadAll(reg).size() > 0);
    // Reads back the file exported above, so the two options are tested as a pair.
    EXPECT_EQ(RunKavelin({"--import-settings=" + reg}).exitCode, 0);
    // Ends with 2, as a mistake in the command line, and not with 1, as an import that was tried
    // and failed.
    EXPECT_EQ(RunKavelin({"--import-settings="}).exitCode, 2) << "an empty file name";
    const Result list = RunKavelin({"--profile-list"});
    EXPECT_EQ(list.exitCode, 0);
    // Split into lines, so that "Loop" must be a whole line and not a part of a longer profile
    // name.
    EXPECT_TRUE(list.out.split('\n').contains("Loop")) << list.out.toStdString();
}

TEST_F(OptionsTest, ArgumentsBeyondTheTenthAreNamedWhenTheyAreDropped) {
    const QString file = dir + "/twelve.txt";
    // The arguments up to "-k", "1" are exactly ten; "-u" and "1" are the eleventh and twelfth and
    // fall away together.
    const Result r = RunKavelin({"-p", "Loop", "-n", "2", "-w", "0", "-f", file, "-k", "1", "-u", "1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "kavelin: only the first 10 arguments of a run are read; dropped: -u 1\n");
    const QStringList rows = ResultRows(file);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].contains(", Generated, No, ")) << "-u 1 was not applied";
}

TEST_F(OptionsTest, ACountedRunInWhichEveryPointFailedEndsWithOne) {
    const QString file = dir + "/all-failed.txt";
    // The queue does not exist, so all three points fail with the same reason. One successful
    // point would be enough to make the message untrue.
    const Result r =
        RunKavelin({"-p", "Loop", "-n", "3", "-w", "0", "-f", file, "-s", "NO.SUCH.QUEUE"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "kavelin: no point succeeded (3 failed); the last failure: check 2085 "
              "MQRC_UNKNOWN_OBJECT_NAME\n");
    // The results file is written all the same: it holds the reasons.
    const QStringList rows = ResultRows(file);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.last().contains("MQRC_UNKNOWN_OBJECT_NAME")) << rows.last().toStdString();

    // The same run without the unknown queue ends with 0, so the status above came from the failed
    // points and not from the other arguments.
    const Result ok = RunKavelin({"-p", "Loop", "-n", "2", "-w", "0", "-f", file});
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
}

TEST_F(OptionsTest, ProgressOnATerminalShowsFailuresAndTheLastReason) {
    const QString file = dir + "/progress-failed.txt";
    QProcess p;
    // script(1) gives the program a terminal; stty narrows it to 60 columns.
    p.start("script", {"-qfec",
                       "stty cols 60; exec " + Kavelin() + " -p Loop -n 2 -w 0 -f " + file +
                           " -s NO.SUCH.QUEUE",
                       "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString shown = QString::fromUtf8(p.readAllStandardOutput());
    // The e among script's options makes it hand on the exit status of the command it ran; the
    // code checked here is therefore the program's own.
    EXPECT_EQ(p.exitCode(), 1) << shown.toStdString();
    // The dashes stand for times that do not exist, as no point succeeded.
    const QString line =
        "Point 2 of 2, failures 2, last -, average -; last failure: check 2085 MQRC_UNKNOWN_OBJECT_NAME";
    // Of 60 columns 59 are used, so the visible text ends just after "last failure: " and the last
    // column stays free. The carriage return goes back to the start of the line, and the escape
    // sequence clears what a longer line left behind.
    EXPECT_TRUE(shown.contains("\r" + line.left(59) + "\x1b[K")) << shown.toStdString();
    EXPECT_FALSE(shown.contains(line.left(60))) << "cut to the width of the terminal";
}

// A problem said while the line is shown (the reader of the JSON Lines
// leaves after the first point) takes a line of its own, and the progress is
// drawn again below it.
TEST_F(OptionsTest, ProblemsSaidDuringARunDoNotRunIntoTheProgress) {
    QProcess p;
    // script(1) runs the line with $SHELL; the reader is a process substitution.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The >( ) form belongs to bash, and a plain sh would reject the command.
    env.insert("SHELL", "/bin/bash");
    p.setProcessEnvironment(env);
    p.start("script", {"-qfec",
                       "stty cols 200; exec " + Kavelin() + " --jsonl /dev/fd/3 -p Loop -n 4 -w 200 -f " +
                           dir + "/progress-problem.txt 3> >(head -n 2 >/dev/null)",
                       "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray shown = p.readAllStandardOutput();
    // Losing the reader of the JSON Lines costs the run nothing: it measures on and ends with 0.
    EXPECT_EQ(p.exitCode(), 0) << shown.toStdString();
    // The reader takes two lines, run_start and the first point, and leaves. A later write finds
    // the pipe closed and causes this message.
    const qsizetype problem = shown.indexOf("kavelin: cannot write the JSON Lines file /dev/fd/3");
    // Greater than 0 and not merely found: progress must already have been drawn before the
    // message.
    ASSERT_GT(problem, 0) << shown.toStdString();
    // The first escape sequence ends the progress line as it was drawn; the carriage return and
    // the second one wipe that line, so the message starts on an empty one.
    EXPECT_TRUE(shown.left(problem).endsWith("\x1b[K\r\x1b[K")) << shown.toStdString();
    // After the line break of the message the progress is drawn again, still at point 1, without
    // waiting for the next point.
    EXPECT_TRUE(shown.mid(problem).contains("\n\rPoint 1 of 4, failures 0")) << shown.toStdString();
}

TEST_F(OptionsTest, AScheduledRunOnATerminalShowsTheSameLine) {
    QProcess p;
    p.start("script", {"-qfec", "exec " + Kavelin() + " -schedultask Loop", "/dev/null"});
    ASSERT_TRUE(p.waitForStarted());
    // A scheduled run has no planned number of points, so the line says "Point 2," where a counted
    // run says "Point 2 of 4,".
    const QByteArray shown = AwaitOutput(p, "\rPoint 2, failures 0, last ");
    ASSERT_TRUE(shown.contains("\rPoint 2, failures 0, last ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(" ms, average ")) << shown.toStdString();
    // The exec in the command replaces the shell by the program, so script's single child is the
    // program itself and the signal reaches it directly.
    const QList<pid_t> children = ChildrenOf(p.processId());
    ASSERT_EQ(children.size(), 1);
    ::kill(children.first(), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // The line is ended, so that the shell's prompt starts on a line of its own.
    EXPECT_TRUE((shown + p.readAllStandardOutput()).endsWith("\x1b[K\r\n"));
}

TEST_F(OptionsTest, JsonLinesGoToStandardOutputAsAStreamOfFlushedLines) {
    // A scheduled run ends only on a signal: each line must arrive while it runs.
    for (const QString& target : {QString("-"), QString("/dev/stdout")}) {
        QProcess p;
        p.start(Kavelin(), {"-schedultask", "Loop", "--jsonl", target});
        ASSERT_TRUE(p.waitForStarted());
        // The bytes read here are gone from the process, so they are kept in `seen` and the rest
        // is added after the end; only both together hold run_start and run_end.
        QByteArray seen = AwaitOutput(p, "\"event\":\"point\"");
        ASSERT_TRUE(seen.contains("\"event\":\"point\"")) << p.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardError().isEmpty()) << target.toStdString();
        seen += p.readAllStandardOutput();
        const QList<QJsonObject> events = JsonObjects(seen);
        // The least a run with one point writes: run_start, the point, run_end.
        ASSERT_GE(events.size(), 3) << target.toStdString();
        EXPECT_EQ(events.first()["event"].toString(), "run_start");
        EXPECT_EQ(events.last()["event"].toString(), "run_end");
        EXPECT_FALSE(QFile::exists(dir + "/-"));
    }
    // A character device is a stream too; a folder is still refused.
    const QString file = dir + "/devnull.txt";
    const Result r = RunKavelin({"--jsonl", "/dev/null", "-p", "Loop", "-n", "2", "-w", "0", "-f", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // Only the message is checked here, not how the run ends.
    const Result folder = RunKavelin({"--jsonl", dir, "-p", "Loop", "-n", "1", "-w", "0", "-f", file});
    EXPECT_TRUE(folder.err.startsWith("kavelin: cannot open the JSON Lines file " + dir))
        << folder.err.toStdString();
}

TEST_F(OptionsTest, APipeWhoseReaderLeavesDoesNotEndTheRun) {
    const QString fifo = dir + "/events.fifo";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened first, so that the program finds a reader.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const QString autosave = DataFolder() + "/Loop_Autosave.txt";
    // Rows of an earlier run would make AwaitRows return at once.
    QFile::remove(autosave);
    QProcess p;
    p.start(Kavelin(), {"-schedultask", "Loop", "--jsonl=" + fifo});
    ASSERT_TRUE(p.waitForStarted());
    // The first line, then the reader goes away.
    QByteArray got;
    QDeadlineTimer deadline(30000);
    while (!got.contains('\n') && !deadline.hasExpired()) {
        char buffer[4096];
        // Without data this gives 0 while no writer has the FIFO open, and -1 while one has but
        // has written nothing. Both mean to wait another 20 ms and try again.
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
        else
            p.waitForFinished(20);
    }
    ::close(reader);
    ASSERT_TRUE(got.contains("\"event\":\"run_start\"")) << got.toStdString();
    // Points go on after that; autosaved rows show them.
    AwaitRows(p, autosave, 3);
    // AwaitRows may also have come back with fewer rows, so the number is checked before the run
    // is ended.
    ASSERT_GE(ResultRows(autosave).size(), 3);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "not ended by SIGPIPE";
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Points went on after the reader had left, yet this one line is the whole of standard error:
    // the failure is told once and not again at each point.
    EXPECT_EQ(err, "kavelin: cannot write the JSON Lines file " + fifo + ": Broken pipe\n")
        << err.toStdString();
}

}  // namespace
