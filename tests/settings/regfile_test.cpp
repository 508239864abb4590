#include "settings/RegFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "FreshHive.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"
#include "settings/modRegistry.h"

namespace {

using RegFiles = FreshHive;

// Ends in a backslash, so subkey names are appended directly. The same text opens the root key
// itself, because the hive accepts one trailing backslash.
const QString kRoot = QLatin1String(kRootKey);

QString TempPath(const QString& name) {
    return QDir::tempPath() + "/" + name;
}

// A file that cannot be opened gives an empty array, which then fails the caller's comparison.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_TRUE needs a function that returns void, and it leaves only this helper: the calling
    // test records the failure but goes on. The file is closed when the helper returns, so the
    // import that follows sees all the bytes.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A tree with what an export must carry exactly: full-width blanks, quotes and
// backslashes, nested keys, numbers, a line break and raw bytes.
ProfileSettings BuildTree() {
    // Comes first, as at a program start; the settings and profiles are then written on top of
    // what it sets up.
    CheckVersion();
    AppSettings s = NewSettings();
    s.ActiveProfile = "Night \"run\"";
    s.SMTPServer = "mail";
    s.MetricsAddress = "[::1]:9464";
    s.PushgatewayURL = "http://gw:9091/base";
    s.JsonLinesFolder = "/srv/probe data";
    SaveSettings(s);
    ProfileSettings p = NewProfile();
    p.QueueManager = "QM1";
    p.MessageDataFile = "C:\\data\\\"x\".txt";
    // Characters outside the Windows-1252 range show whether the export really carries Unicode.
    p.EMailSubject = "Ünïcødé ✓";
    SaveProfile(p, "Night \"run\"");
    // Group comes into being only as the parent of Inner, so the tree also has a key without
    // values.
    SaveProfile(NewProfile(), "Group\\Inner");
    SaveRegValue(kRoot + "Group\\Inner\\Deeper", "Count", 4096, REG_DWORD);
    SaveRegValue(kRoot + "Group\\Inner\\Deeper", "Negative", -2, REG_DWORD);
    // A backslash in a value name is plain text, not a path separator as in key names. The line
    // break in the data cannot stand inside a quoted string of the file, so this value needs the
    // hex form.
    SaveRegValue(kRoot + "Group\\Inner\\Deeper", "Multi\\Line \"name\"", "one\r\ntwo", REG_SZ);
    // An empty name addresses the default value of the key, which the file writes as @.
    SaveRegValue(kRoot + "Group\\Inner\\Deeper", "", "default value", REG_SZ);
    HKEY h;
    Hive::CreateKey(HKEY_CURRENT_USER, kRoot + "Group\\Inner\\Deeper", &h);
    // 41 bytes, the last one zero, so data handled as terminated text would come back one byte
    // short.
    Hive::SetValue(h, "Blob", RegData::Raw(REG_BINARY, QByteArray(40, '\x5a') + QByteArray(1, 0)));
    // Needs five bytes, so a value cut to 32 bits would show.
    Hive::SetValue(h, "Big", RegData::Qword(0x123456789A));
    return p;
}

TEST_F(RegFiles, ExportIsRegeditFormatAndRoundTripsExactly) {
    const ProfileSettings profile = BuildTree();
    const QString first = TempPath("first.reg");
    QString error;
    ASSERT_TRUE(ExportSettings(first, &error)) << error.toStdString();
    const QByteArray bytes = ReadAll(first);
    // FF FE is the byte order mark of UTF-16 with the low byte first; the decoding below skips
    // these two bytes.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
    EXPECT_TRUE(text.startsWith("Windows Registry Editor Version 5.00\r\n\r\n"));
    // Equal counts mean that no line feed stands without its carriage return.
    EXPECT_EQ(text.count("\n"), text.count("\r\n"));
    EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN]\r\n"));
    EXPECT_TRUE(text.contains("\"Version\"=\"2.2.145\"\r\n"));
    // Quotes in a key name are written as they are, because the brackets delimit it. Value names
    // and text data are escaped instead.
    EXPECT_TRUE(
        text.contains("[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Night \"run\"]\r\n"));
    EXPECT_TRUE(text.contains("\"QueueManager\"=\"QM1" + QString(45, ' ') + "\"\r\n"));
    // Each backslash is doubled and each quote gets one in front, so the \" in the path becomes
    // three backslashes and a quote.
    EXPECT_TRUE(text.contains("\"MessageDataFile\"=\"C:\\\\data\\\\\\\"x\\\".txt"));
    EXPECT_TRUE(text.contains("\"Count\"=dword:00001000\r\n"));
    // Negative numbers are written as their 32-bit two's complement, so -2 becomes fffffffe.
    EXPECT_TRUE(text.contains("\"Negative\"=dword:fffffffe\r\n"));
    // The eight bytes run from the lowest up, so 0x123456789A starts with 9a and ends in three
    // zero bytes.
    EXPECT_TRUE(text.contains("\"Big\"=hex(b):9a,78,56,34,12,00,00,00\r\n"));
    EXPECT_TRUE(text.contains("@=\"default value\"\r\n"));
    // hex(1) is text given as UTF-16 bytes, low byte first: 6f,00 is "o", and 0d,00,0a,00 is the
    // line break that ruled out the quoted form.
    EXPECT_TRUE(
        text.contains("\"Multi\\\\Line \\\"name\\\"\"=hex(1):6f,00,6e,00,65,00,0d,00,0a,00"));
    EXPECT_TRUE(
        text.contains("[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Group\\Inner\\Deeper]"));

    // Removes the root key as well, so everything found afterwards must come from the file.
    ASSERT_EQ(DeleteRegKey(HKEY_CURRENT_USER, kRoot), ERROR_SUCCESS);
    EXPECT_TRUE(ListProfiles().isEmpty());
    ASSERT_TRUE(ImportSettings(first, &error)) << error.toStdString();
    const QString second = TempPath("second.reg");
    ASSERT_TRUE(ExportSettings(second, &error)) << error.toStdString();
    // Equal bytes cover what the single checks below do not: types, spelling, the order of keys
    // and values, and the blanks that fill the fields.
    EXPECT_EQ(ReadAll(second), bytes);

    // Compares the optional itself, so a profile that did not load fails the check instead of
    // being dereferenced.
    EXPECT_EQ(LoadProfile("Night \"run\""), profile);
    // The name has 11 characters with its quotes, and 39 blanks fill the field to 50.
    EXPECT_EQ(LoadSettings()->ActiveProfile.full(), "Night \"run\"" + QString(39, ' '));
    EXPECT_EQ(LoadSettings()->MetricsAddress.trimmed(), "[::1]:9464");
    EXPECT_EQ(LoadSettings()->PushgatewayURL.trimmed(), "http://gw:9091/base");
    EXPECT_EQ(LoadSettings()->JsonLinesFolder.trimmed(), "/srv/probe data");
    EXPECT_EQ(GetRegValue(kRoot + "Group\\Inner\\Deeper", "Multi\\Line \"name\"", ""),
              "one\r\ntwo");
    EXPECT_EQ(GetRegValue(kRoot + "Group\\Inner\\Deeper", "Negative", ""), "-2");
    EXPECT_EQ(GetRegValue(kRoot + "Group\\Inner\\Deeper", "Big", ""), "78187493530");
}

TEST_F(RegFiles, ImportKeepsUnmentionedValuesAndHonoursRemovals) {
    CheckVersion();
    SaveRegValue(kRoot, "Keep", "kept", REG_SZ);
    SaveRegValue(kRoot, "Drop", "x", REG_SZ);
    SaveRegValue(kRoot + "Old\\Sub", "v", "x", REG_SZ);
    const QString file = TempPath("changes.reg");
    // One file with each kind of change: a new value, a value removed by =-, binary data continued
    // on the next line after a backslash, and a key removed by the minus sign in its header. The
    // value below the removed key must be skipped, or it would bring the key back.
    WriteFile(file,
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "; comment\r\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN]\r\n"
              "\"New\"=\"fresh\"\r\n"
              "\"Drop\"=-\r\n"
              "\"Bytes\"=hex:01,02,\\\r\n"
              "  03\r\n\r\n"
              "[-HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Old]\r\n"
              "\"Ignored\"=\"value of a removed key\"\r\n\r\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Typed]\r\n"
              "\"ShownIntervals\"=dword:00000028\r\n"
              "\"HaltOnError\"=dword:00000000\r\n");
    QString error;
    ASSERT_TRUE(ImportSettings(file, &error)) << error.toStdString();
    EXPECT_EQ(GetRegValue(kRoot, "Keep", ""), "kept");
    EXPECT_EQ(GetRegValue(kRoot, "New", ""), "fresh");
    // The default comes back only if the key exists and the value does not; a missing key would
    // give empty text.
    EXPECT_EQ(GetRegValue(kRoot, "Drop", "<none>"), "<none>");
    HKEY h;
    // Old had a subkey, so the removal must work down the tree.
    EXPECT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, kRoot + "Old", &h), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, kRoot, &h), ERROR_SUCCESS);
    RegData bytes;
    ASSERT_EQ(Hive::QueryValue(h, "Bytes", &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, RegData::Raw(REG_BINARY, QByteArray("\x01\x02\x03")));
    // Numbers stored as REG_DWORD load like their decimal texts.
    const auto typed = LoadProfile("Typed");
    ASSERT_TRUE(typed.has_value());
    // The file gives dword:00000028, which is hexadecimal for 40.
    EXPECT_EQ(typed->ShownIntervals, 40);
    EXPECT_FALSE(typed->HaltOnError);
}

TEST_F(RegFiles, ReadsRegedit4AndUtf8Files) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // The header decides how a file without a mark is read: REGEDIT4 means one byte per character,
    // so e9 is é, while version 5 is taken as UTF-8. The text "Über" is split into two literals
    // because b and e are hex digits and would be drawn into the escape before them. The last case
    // also shows that the tree is matched without regard to case.
    const Case cases[] = {
        {"REGEDIT4, Windows-1252, LF lines",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Caf\xe9]\n"
         "\"QueueManager\"=\"Caf\xe9 \\\"QM\\\"\"\n",
         QString::fromUtf8("Café \"QM\"")},
        {"UTF-8 with mark",
         "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Caf\xc3\xa9]\r\n"
         "\"QueueManager\"=\"\xc3\x9c"
         "ber \xe2\x9c\x93\"\r\n",
         QString::fromUtf8("Über ✓")},
        {"UTF-8 without mark, lower-case hive name",
         "Windows Registry Editor Version 5.00\n[hkey_current_user\\software\\brondel\\kavelin\\"
         "Caf\xc3\xa9]\n\"QueueManager\"=\"plain\"\n",
         "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write the same key, so without a new hive a case that imports nothing could
        // pass on the data of the one before.
        Reset();
        const QString file = TempPath("in.reg");
        WriteFile(file, c.bytes);
        QString error;
        ASSERT_TRUE(ImportSettings(file, &error)) << error.toStdString();
        EXPECT_EQ(ListProfiles(), QStringList{QString::fromUtf8("Café")});
        EXPECT_EQ(LoadProfile(QString::fromUtf8("Café"))->QueueManager.trimmed(), c.expected);
    }
}

TEST_F(RegFiles, FaultyFileIsRefusedWithItsLineAndImportsNothing) {
    // A valid key and value ahead of the fault. An import that wrote as it read would leave the
    // profile First behind, which the empty list in the loop rules out.
    const QByteArray good =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\First]\r\n"
        "\"QueueManager\"=\"QM1\"\r\n";  // lines 1-4; the fault follows
    struct Case {
        const char* name;
        QByteArray file;
        int line;
    };
    // Lines count from 1 and blank ones are included, so the extra line in "missing =" moves its
    // fault to 6. The bad escape is \t, since only a backslash or a quote may follow a backslash.
    // KAVELINX begins like the permitted tree, so comparing the start of the path is not enough.
    // hex(4) must have exactly 4 bytes and hex(b) exactly 8; the cases give 3 and 9.
    const Case cases[] = {
        {"header", "REGEDIT5\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN]\r\n", 1},
        {"open quote", good + "\"Name\"=\"no end\r\n", 5},
        {"bad escape", good + "\"Name\"=\"C:\\temp\"\r\n", 5},
        {"text after quote", good + "\"Name\"=\"a\" b\r\n", 5},
        {"bad dword", good + "\"Name\"=dword:xyz\r\n", 5},
        {"long dword", good + "\"Name\"=dword:123456789\r\n", 5},
        {"bad hex", good + "\"Name\"=hex:1,zz\r\n", 5},
        {"missing =", good + "\n\"Name\" \"x\"\r\n", 6},
        {"unknown data", good + "\"Name\"=str:x\r\n", 5},
        {"no name", good + "Name=\"x\"\r\n", 5},
        {"unclosed key", good + "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\B\r\n", 5},
        {"other tree", good + "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\r\n\"a\"=\"b\"\r\n", 5},
        {"look-alike tree", good + "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELINX]\r\n", 5},
        {"other hive", good + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\KAVELIN]\r\n", 5},
        {"empty key name", good + "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\\\x]\r\n", 5},
        {"value first", "Windows Registry Editor Version 5.00\r\n\"a\"=\"b\"\r\n", 2},
        {"short hex(4)", good + "\"Name\"=hex(4):00,04,00\r\n", 5},
        {"long hex(b)", good + "\"Name\"=hex(b):00,04,00,00,00,00,00,00,00\r\n", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Stands in the very key that some of the faulty files name, to show that existing data is
        // left alone too.
        SaveRegValue(kRoot, "Existing", "stays", REG_SZ);
        const QString file = TempPath("bad.reg");
        WriteFile(file, c.file);
        QString error;
        EXPECT_FALSE(ImportSettings(file, &error));
        EXPECT_TRUE(error.contains(QString("line %1:").arg(c.line))) << error.toStdString();
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        EXPECT_TRUE(ListProfiles().isEmpty());
        EXPECT_EQ(GetRegValue(kRoot, "Existing", ""), "stays");
    }
    QString error;
    EXPECT_FALSE(ImportSettings(TempPath("does-not-exist.reg"), &error));
    EXPECT_TRUE(error.contains("does-not-exist.reg"));
}

// A broker URL with a password would be stored with the profile and go out
// with every export: such a file imports nothing. A URL without one does.
TEST_F(RegFiles, ABrokerUrlWithAPasswordImportsNothing) {
    const QByteArray head =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Rabbit]\r\n"
        "\"QueueManager\"=\"QM1\"\r\n";
    const QString file = TempPath("secret.reg");
    WriteFile(file, head + "\"connectionname\"=\"amqp://probe:s3cret@broker:5672\"\r\n");
    QString error;
    EXPECT_FALSE(ImportSettings(file, &error));
    EXPECT_TRUE(error.contains(file + ": the ConnectionName of")) << error.toStdString();
    EXPECT_FALSE(error.contains("s3cret")) << error.toStdString();
    EXPECT_TRUE(ListProfiles().isEmpty());

    WriteFile(file, head + "\"ConnectionName\"=\"amqp://probe@broker:5672\"\r\n");
    EXPECT_TRUE(ImportSettings(file, &error)) << error.toStdString();
    EXPECT_EQ(ListProfiles(), QStringList{"Rabbit"});
}

TEST_F(RegFiles, ExportReplacesTheFileOnlyWhenComplete) {
    CheckVersion();
    QString error;
    // The folder does not exist, so the export must fail and name the path in its message.
    EXPECT_FALSE(ExportSettings(TempPath("no-such-folder/out.reg"), &error));
    EXPECT_TRUE(error.contains("no-such-folder")) << error.toStdString();
    const QString file = TempPath("out.reg");
    // Export over an existing file is allowed; the mark at the start then shows that the old text
    // was replaced.
    WriteFile(file, "old");
    ASSERT_TRUE(ExportSettings(file, &error));
    EXPECT_TRUE(ReadAll(file).startsWith("\xFF\xFE"));
}

TEST_F(RegFiles, ImportIntoAnEmptyHiveSurvivesTheNextStart) {
    const QString file = TempPath("profile-only.reg");
    // The file has no Version value, and no CheckVersion() ran before, so the import meets a hive
    // without a version.
    WriteFile(file,
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Imported]\r\n"
              "\"QueueManager\"=\"QMI\"\r\n");
    QString error;
    ASSERT_TRUE(ImportSettings(file, &error)) << error.toStdString();
    CheckVersion();  // what the next start does first
    // The version check must not take the imported tree for outdated and clear it.
    EXPECT_EQ(ListProfiles(), QStringList{"Imported"});
    EXPECT_EQ(GetRegValue(kRoot, "Version", ""), "2.2.145");
}

TEST_F(RegFiles, NumbersInHexFormReadAsRegeditWritesThem) {
    const QString file = TempPath("hex-numbers.reg");
    // The bytes run from the lowest up: 00,04,00,00 is 0x400, or 1024, and e8,03 is 0x3e8, or
    // 1000. Four ff bytes read as the signed number -1. In the last value the fifth byte is 1,
    // which makes 4294967296, one more than 32 bits can hold.
    WriteFile(file,
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Hex]\r\n"
              "\"MessageDataSize\"=hex(4):00,04,00,00\r\n"
              "\"MeasureWaitInterval\"=hex(b):e8,03,00,00,00,00,00,00\r\n"
              "\"ResponseLimit\"=hex(4):ff,ff,ff,ff\r\n"
              "\"PingTTL\"=hex(b):00,00,00,00,01,00,00,00\r\n");
    QString error;
    ASSERT_TRUE(ImportSettings(file, &error)) << error.toStdString();
    const QString key = kRoot + "Hex";
    EXPECT_EQ(GetRegValue(key, "MessageDataSize", ""), "1024");
    EXPECT_EQ(GetRegValue(key, "MeasureWaitInterval", ""), "1000");
    EXPECT_EQ(GetRegValue(key, "ResponseLimit", ""), "-1");
    EXPECT_EQ(GetRegValue(key, "PingTTL", ""), "4294967296");
    HKEY h;
    ASSERT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, key, &h), ERROR_SUCCESS);
    RegData d;
    ASSERT_EQ(Hive::QueryValue(h, "MessageDataSize", &d), ERROR_SUCCESS);
    // The import turns the hex forms into real numbers of their type, not into raw bytes under a
    // number type.
    EXPECT_EQ(d, RegData::Dword(1024));
    ASSERT_EQ(Hive::QueryValue(h, "MeasureWaitInterval", &d), ERROR_SUCCESS);
    EXPECT_EQ(d, RegData::Qword(1000));
    // A QWORD beyond 32 bits does not fit an integer field: the load fails
    // as a whole rather than taking a wrapped number.
    EXPECT_FALSE(LoadProfile("Hex").has_value());
    // With the oversized value gone, PingTTL falls back to its default and the rest of the profile
    // loads.
    ASSERT_EQ(Hive::DeleteValue(h, "PingTTL"), ERROR_SUCCESS);
    const auto loaded = LoadProfile("Hex");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->MessageDataSize, 1024);  // generated data, not data from a file
    EXPECT_EQ(loaded->MeasureWaitInterval, 1000);
    EXPECT_EQ(loaded->ResponseLimit, -1);
}

TEST_F(RegFiles, ReplacingTheWholeTreeLeavesACurrentVersion) {
    CheckVersion();
    SaveProfile(NewProfile(), "Old");
    const QString file = TempPath("whole-tree.reg");
    // Removes the root key and builds it again without a Version value. The order in the file
    // counts: the removal must take effect before the keys below it are written.
    WriteFile(file,
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[-HKEY_CURRENT_USER\\Software\\Brondel\\KAVELIN]\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Brondel\\KAVELIN]\r\n"
              "\"SMTPServer\"=\"mail.example\"\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Brondel\\KAVELIN\\New]\r\n"
              "\"QueueManager\"=\"QMN\"\r\n");
    const QString oldVersion = TempPath("old-version.reg");
    WriteFile(oldVersion,
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Brondel\\KAVELIN]\r\n"
              "\"Version\"=\"1.0.37\"\r\n");
    // The second file is imported into the tree left by the first, so New and its mail server must
    // still be there after both passes, although that file brings an old version number.
    for (const QString& f : {file, oldVersion}) {
        SCOPED_TRACE(f.toStdString());
        QString error;
        ASSERT_TRUE(ImportSettings(f, &error)) << error.toStdString();
        // Checked before CheckVersion() runs, so it is the import itself that leaves the current
        // version.
        EXPECT_EQ(GetRegValue(kRoot, "Version", ""), "2.2.145");
        CheckVersion();  // what the next start does first
        EXPECT_EQ(ListProfiles(), QStringList{"New"});
        EXPECT_EQ(LoadProfile("New")->QueueManager.trimmed(), "QMN");
        EXPECT_EQ(LoadSettings()->SMTPServer.trimmed(), "mail.example");
    }
}

TEST_F(RegFiles, RawDwordsOfOlderImportsReadAsNumbers) {
    // What an older import of hex(4):00,04,00,00 left in the hive: the type
    // of a DWORD over the raw bytes.
    SaveRegValue(kRoot + "Raw", "MessageDataSize", 7, REG_DWORD);
    // A second connection to the same database file, as the hive functions offer no way to write
    // such a row.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Hive::FileName()), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE vals SET data = X'00040000' WHERE name = 'MessageDataSize'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // An UPDATE that matches no row also returns SQLITE_OK, so the count is needed to know that
    // the bytes were replaced.
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
    // The bytes 00 04 00 00 are read with the lowest first, which gives 0x400, or 1024.
    EXPECT_EQ(GetRegValue(kRoot + "Raw", "MessageDataSize", ""), "1024");
}

}  // namespace
