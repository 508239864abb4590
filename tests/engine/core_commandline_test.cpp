/*
 * Checks how a raw command line is split into arguments and how these fill settings, a profile and
 * a results file name. Parse() is the path most tests share: GetCommandLineArgs splits the line,
 * ParseCommandLine applies the arguments through a CommandLineTarget, and the fields of the
 * returned Parsed are compared. Store() answers the profile lookup, and folder and clock are
 * fixed, so the expected values can be exact. The split stops at ten arguments, so the order of
 * pairs matters in longer lines.
 */
#include <gtest/gtest.h>
#include <map>

#include "engine/CommandLine.h"

namespace {

struct SplitCase {
    QString line;
    QStringList args;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, FollowsTheQuotingRules) {
    EXPECT_EQ(GetCommandLineArgs(GetParam().line), GetParam().args)
        << GetParam().line.toStdString();
}

// Blanks and tabs separate arguments; quotes only protect them and do not end an argument, so a"b
// c"d becomes ab cd. A quoted nothing is a real, empty argument, and an open quote runs to the end
// of the line. From the eleventh argument on the rest is dropped, quoted or not.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"   \t ", {}},
                      SplitCase{" -p Test\t-n 5 ", {"-p", "Test", "-n", "5"}},
                      SplitCase{"-p \"My Profile\" -n 5", {"-p", "My Profile", "-n", "5"}},
                      SplitCase{"a\"b c\"d", {"ab cd"}}, SplitCase{"x \"\" y", {"x", "", "y"}},
                      SplitCase{"\"\"", {""}}, SplitCase{"\"open to the end", {"open to the end"}},
                      SplitCase{"\"tab\tinside\"", {"tab\tinside"}},
                      SplitCase{"1 2 3 4 5 6 7 8 9 10 11 12",
                                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
                      SplitCase{"1 2 3 4 5 6 7 8 9 \"10 x\" \"11 y\"",
                                {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10 x"}}));

TEST(CommandLine, ArgvIsCutToTenArguments) {
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QString::number(i);
    // Arguments that arrive already split get the same limit: 1 to 10 stay, 11 and 12 go.
    EXPECT_EQ(LimitCommandLineArgs(twelve), twelve.mid(0, 10));
}

// A store with one profile "Test" whose queue manager is QMSTORED.
std::optional<ProfileSettings> Store(const QString& name) {
    if (name != "Test")
        return std::nullopt;
    ProfileSettings p = NewProfile();
    p.ProfileName = "Test";
    p.QueueManager = "QMSTORED";
    // Differs from the counts used on the command lines, so a test can tell whether this value was
    // replaced: by 5 after -n 5, by 0 for a scheduled task.
    p.NoOfPUT_GET = 77;
    return p;
}

struct Parsed {
    bool ok = false;
    AppSettings settings = NewSettings();
    ProfileSettings profile = NewProfile();
    QString results;
    bool scheduled = false;
};

Parsed Parse(const QString& line) {
    Parsed r;
    // The target refers to the members of r, so whatever the parser writes is in r when it
    // returns.
    CommandLineTarget t{r.settings,  r.profile, r.results,
                        r.scheduled, "/data",   QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2)),
                        Store};
    r.ok = ParseCommandLine(GetCommandLineArgs(line), t);
    return r;
}

struct ParseCase {
    QString line;
    bool ok;
};

class ParseValidity : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseValidity, AcceptsOrAsksForUsage) {
    EXPECT_EQ(Parse(GetParam().line).ok, GetParam().ok) << GetParam().line.toStdString();
}

// A normal run needs -p, -n and -f, in any order and letter case, with -n from 1 to 32767. The
// wait may be negative but must be a whole number that fits 32 bits, and -k takes only 0 or 1. An
// unknown key is ignored together with its value, and may even stand last without one, while a
// known key without a value is an error.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseValidity,
    ::testing::Values(
        ParseCase{"-p Test -n 5 -f r.txt", true}, ParseCase{"-n 5 -f r.txt -p Test", true},
        ParseCase{"-P Test -N 5 -F r.txt", true}, ParseCase{"-p Test -n 5", false},
        ParseCase{"-p Test -n 5 -f", false}, ParseCase{"-p Test -n 0 -f r.txt", false},
        ParseCase{"-p \"  \" -n 5 -f r.txt", false}, ParseCase{"-p Test -n 5 -f \" \"", false},
        ParseCase{"-p Test -n abc -f r.txt", false}, ParseCase{"-p Test -n -3 -f r.txt", false},
        ParseCase{"-p Test -n 32768 -f r.txt", false}, ParseCase{"-p Test -n 32767 -f r.txt", true},
        ParseCase{"-p Test -n 5 -f r.txt -w 1.5", false},
        ParseCase{"-p Test -n 5 -f r.txt -w 2147483648", false},
        ParseCase{"-p Test -n 5 -f r.txt -w -100", true},
        ParseCase{"-p Test -n 5 -f r.txt -k 2", false},
        ParseCase{"-p Test -n 5 -f r.txt -k yes", false},
        ParseCase{"-p Test -n 5 -f r.txt -u x", false},
        ParseCase{"-p Test -n 5 -f r.txt -m 99999999999", false},
        ParseCase{"-p Test -n 5 -f r.txt -z anything", true}, ParseCase{"-schedultask Test", true},
        ParseCase{"-SchedulTask Test", true}, ParseCase{"-schedultask", false},
        ParseCase{"-schedultask Test -n", false}, ParseCase{"-schedultask Test -zz", true},
        ParseCase{"-schedultask Test -n x", false},
        // Names end up in lines of the CR LF results file: no line breaks.
        ParseCase{"-p \"line1\nline2\" -n 5 -f r.txt", false},
        ParseCase{"-p Test -n 5 -f r.txt -q \"QM\r1\"", false},
        ParseCase{"-p Test -n 5 -f r.txt -s \"S\nQ\"", false},
        ParseCase{"-p Test -n 5 -f r.txt -r \"R\r\nQ\"", false},
        ParseCase{"-schedultask \"line1\nline2\"", false},
        ParseCase{"-p Test -n 5 -f \"odd\nname.txt\"", true},
        ParseCase{"-p Test -n 5 -f r.txt -z \"a\nb\"", true}));

TEST(CommandLine, PairsApplyInOrderAndProfileReplacesEarlierFields) {
    Parsed a = Parse("-p Test -n 5 -f r.txt");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.settings.ActiveProfile.trimmed(), "Test");
    // The name is stored padded to a fixed 50 characters, which is why the comparisons use
    // trimmed().
    EXPECT_EQ(a.settings.ActiveProfile.full().size(), 50);
    EXPECT_EQ(a.profile.QueueManager.trimmed(), "QMSTORED");
    EXPECT_EQ(a.profile.NoOfPUT_GET, 5);
    EXPECT_EQ(a.results, "r.txt");
    EXPECT_TRUE(a.profile.ReconnectRequired);
    EXPECT_FALSE(a.scheduled);

    // -p replaces the whole record, so a -q before it is lost and one after it wins.
    EXPECT_EQ(Parse("-q QM1 -p Test -n 5 -f r.txt").profile.QueueManager.trimmed(), "QMSTORED");
    EXPECT_EQ(Parse("-p Test -n 5 -f r.txt -q QM1").profile.QueueManager.trimmed(), "QM1");

    Parsed queues = Parse("-p Test -n 5 -f r.txt -s S.Q -r R.Q");
    EXPECT_EQ(queues.profile.SenderQueue.trimmed(), "S.Q");
    EXPECT_EQ(queues.profile.RecieverQueue.trimmed(), "R.Q");
    // Twelve arguments: -u 1 is the ninth and tenth and still read, while -n 5 falls off the end.
    // Only the fields are checked here, not ok.
    Parsed flags = Parse("-p Test -f r.txt -w 250 -k 0 -u 1 -n 5");
    EXPECT_EQ(flags.profile.MeasureWaitInterval, 250);
    EXPECT_FALSE(flags.profile.KeepConnection);
    EXPECT_TRUE(flags.profile.PersistentData);
    // Beyond ten arguments nothing is read: -u 1 is dropped here.
    EXPECT_FALSE(Parse("-p Test -n 5 -f r.txt -w 250 -k 0 -u 1").profile.PersistentData);
    EXPECT_TRUE(Parse("-p Test -n 5 -f r.txt -k 1").profile.KeepConnection);
}

// A number sets the size and leaves the file empty; other text becomes the file, with size -1
// marking that the data comes from there. A number too large for the size is refused, not taken as
// a file name.
TEST(CommandLine, MessageDataIsASizeOrAFile) {
    Parsed size = Parse("-p Test -n 5 -f r.txt -m 500");
    EXPECT_EQ(size.profile.MessageDataSize, 500);
    EXPECT_EQ(size.profile.MessageDataFile.trimmed(), "");
    Parsed file = Parse("-p Test -n 5 -f r.txt -m /srv/data.txt");
    EXPECT_EQ(file.profile.MessageDataSize, -1);
    EXPECT_EQ(file.profile.MessageDataFile.trimmed(), "/srv/data.txt");
    EXPECT_EQ(file.profile.MessageDataDescr, NewProfile().MessageDataDescr);
}

TEST(CommandLine, ScheduledTaskRunsEndlesslyIntoTheDataFolder) {
    Parsed s = Parse("-schedultask Test");
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(s.scheduled);
    // Zero stands for a run without end and replaces the 77 of the stored profile.
    EXPECT_EQ(s.profile.NoOfPUT_GET, 0);
    EXPECT_EQ(s.profile.QueueManager.trimmed(), "QMSTORED");
    EXPECT_EQ(s.results, "/data/KAVELIN Results 2024-03-07 090502.txt");

    // An unquoted name with a blank: "Profile" is an unknown key and dropped.
    Parsed split = Parse("-schedultask My Profile");
    ASSERT_TRUE(split.ok);
    EXPECT_EQ(split.settings.ActiveProfile.trimmed(), "My");
    // "My" is not in the store, so the whole record must equal a new one except for the two fields
    // set here.
    EXPECT_EQ(split.profile, [] {
        ProfileSettings p = NewProfile();
        p.ReconnectRequired = true;
        p.NoOfPUT_GET = 0;
        return p;
    }());
}

TEST(CommandLine, UnknownProfileKeepsTheNewRecordDefaults) {
    Parsed r = Parse("-p Nobody -n 5 -f r.txt");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.profile.QueueManager, NewProfile().QueueManager);
    // A missing profile is not a parse error, and the later pairs still apply to the default
    // record.
    EXPECT_EQ(r.profile.NoOfPUT_GET, 5);
}

TEST(CommandLine, UsageTextIsExact) {
    // Lines are separated by CR LF, and the last one ends without a line break.
    const QString expected =
        "Usage: kavelin\r\n"
        "\r\n"
        "Required parameters\r\n"
        "\t -p ProfileName\r\n"
        "\t -n NumberOfMeasurements\r\n"
        "\t -f Results File\r\n"
        "\r\n"
        "Optional parameters\r\n"
        "\t -q QueueManager\r\n"
        "\t -s SenderQueue\r\n"
        "\t -r RecieverQueue\r\n"
        "\t -m MessageData. (File or size in bytes)\r\n"
        "\t -w WaitInterval in milliseconds\r\n"
        "\t -k KeepConnection. (1 or 0)\r\n"
        "\t -u UsePersistentData. (1 or 0)\r\n"
        "\r\n"
        "\r\n"
        "Examples: \r\n"
        "\tkavelin -p TestProfile -n 25 -f c:\\temp\\myresults.txt";
    EXPECT_EQ(UsageText("kavelin"), expected);
}

}  // namespace
