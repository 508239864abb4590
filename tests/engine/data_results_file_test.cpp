/*
 * Checks the text file that WriteResultsFile makes from a ResultsHeader, the shown columns of a
 * ResultTableModel and a moment in time. Small helpers build the expected file line by line and
 * Crlf turns it into bytes, which are compared with what ReadAll finds on disk. The larger tests
 * also take ResultsFileText, the same content as one string, as a reference. Other tests cover
 * failed saves, the proposed file name and the date and time text of the title.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include "data_QtPrinters.h"
#include "engine/ResultTableModel.h"
#include "engine/ResultsFile.h"

namespace {

const QDateTime kNow(QDate(2002, 3, 7), QTime(9, 5, 2));

// These values reappear as literals in HeadLines and in the StatisticsLines arguments, so both
// sides must change together. The statistics are ready texts which the writer copies: the first
// test has rows of 12 and 25 ms, yet expects a minimum of 10 ms.
ResultsHeader Header() {
    ResultsHeader h;
    h.activeProfile = "Night run";
    h.queueManager = "QM1";
    h.senderQueue = "PING.OUT";
    h.recieverQueue = "PING.BACK";
    h.measureWaitInterval = 1000;
    h.minText = "10 ms";
    h.maxText = "25 ms";
    h.averageText = "18.33 ms";
    return h;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// Eight lines, numbered 0 to 7. The underline takes its length from the title, because the date in
// the title follows the locale and may vary in length.
QStringList HeadLines(const QString& title) {
    return {title,
            QString(title.size(), QLatin1Char('=')),
            "",
            "Active Profile : Night run",
            "QManager       : QM1",
            "Sender Queue   : PING.OUT",
            "Reciever Queue : PING.BACK",
            "Wait Interval  : 1000"};
}

// Seven lines, the first and the last empty. With the eight of HeadLines and the one line of
// column headings they make the 16 lines that stand before the first row.
QStringList StatisticsLines(const QString& min, const QString& max, const QString& avg) {
    return {"",
            "Statistics",
            "  Min Value : " + min,
            "  Max Value : " + max,
            "  Average   : " + avg,
            QString(40, QLatin1Char('-')),
            ""};
}

// join puts the break only between lines, so the last one is added here. A list that ends in an
// empty text therefore ends in an empty line.
QByteArray Crlf(const QStringList& lines) {
    return (lines.join("\r\n") + "\r\n").toUtf8();
}

}  // namespace

TEST(ResultsFileTest, LayoutOfHeaderAndRows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString title = "KAVELIN Log File , " + GeneralDateTimeText(kNow);

    ResultTableModel table;
    // The bits pick the columns: 1 is Date, 2 is Time and 4 is Response Time, as the heading line
    // below shows.
    table.ShowColumns(1 | 2 | 4);
    table.AddResultRow(kNow, "Generated", false, 12, "", false);
    table.AddResultRow(kNow.addSecs(1), "Generated", false, 25, "", false);

    const QString path = dir.filePath("results.txt");
    QString error = "stale";
    ASSERT_TRUE(WriteResultsFile(path, Header(), table, kNow, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    QStringList expected = HeadLines(title) + StatisticsLines("10 ms", "25 ms", "18.33 ms");
    expected << "Date, Time, Response Time"
             << "2002-03-07, 09:05:02, 12 ms"
             << "2002-03-07, 09:05:03, 25 ms";
    EXPECT_EQ(ReadAll(path), Crlf(expected));

    // The built-in queue manager is named under the wait interval.
    ResultsHeader h = Header();
    h.mqLibrary = "KAVELIN built-in queue manager";
    ASSERT_TRUE(WriteResultsFile(path, h, table, kNow, nullptr));
    QStringList withLibrary = expected;
    // Index 8 is the place after the Wait Interval line, at 7, and before the empty line that
    // opens the statistics.
    withLibrary.insert(8, "MQ Library     : KAVELIN built-in queue manager");
    EXPECT_EQ(ReadAll(path), Crlf(withLibrary));
}

TEST(ResultsFileTest, EmptyTableAndMessageOnlyTable) {
    QTemporaryDir dir;
    const QString title = "KAVELIN Log File , " + GeneralDateTimeText(kNow);
    ResultsHeader h = Header();
    h.minText = h.maxText = h.averageText = QString();

    ResultTableModel table;  // after Clear: no columns, no rows
    const QString path = dir.filePath("empty.txt");
    ASSERT_TRUE(WriteResultsFile(path, h, table, kNow, nullptr));
    // Without columns the heading is still written, as an empty line, hence the extra empty text.
    EXPECT_EQ(ReadAll(path),
              Crlf(HeadLines(title) + StatisticsLines("", "", "") + QStringList{""}));

    table.ShowColumns(512);
    table.AddProgramMessage("Put failed, 2053 MQRC_Q_FULL", true, kNow);
    // This row has nothing for the one column shown, Program Messages, yet it still takes a line.
    // That empty line is the second \r\n at the end of the expected text.
    table.AddResultRow(kNow, "x", false, 1, "", false);
    ASSERT_TRUE(WriteResultsFile(path, h, table, kNow, nullptr));
    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.endsWith("\r\nProgram Messages\r\nPut failed, 2053 MQRC_Q_FULL\r\n\r\n"))
        << text.toStdString();
}

TEST(ResultsFileTest, TextIsUtf8AndTheSecondSaveReplacesTheFirst) {
    QTemporaryDir dir;
    ResultTableModel table;
    table.ShowColumns(128);
    table.AddResultRow(kNow, QString::fromUtf8("Daten für Größe"), false, 1, "", false);
    const QString path = dir.filePath("auto.txt");
    ASSERT_TRUE(WriteResultsFile(path, Header(), table, kNow, nullptr));
    const QByteArray first = ReadAll(path);
    EXPECT_TRUE(first.endsWith(QString::fromUtf8("Message Data\r\nDaten für Größe\r\n").toUtf8()));

    table.AddResultRow(kNow, "more", false, 1, "", false);
    ASSERT_TRUE(WriteResultsFile(path, Header(), table, kNow, nullptr));
    const QByteArray second = ReadAll(path);
    // An appended second save would repeat the header; equality with the first file plus one line
    // shows that the whole file was written anew.
    EXPECT_EQ(second, first + "more\r\n");
    // Nothing is left behind beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"auto.txt"});
    EXPECT_FALSE(second.contains("\n\n"));
    EXPECT_EQ(second.count('\n'), second.count("\r\n"));
}

// A large table is written in pieces; every row must arrive once, in order,
// whole, with nothing lost or doubled where one piece ends and the next begins.
TEST(ResultsFileTest, LargeTableArrivesWholeAndInOrder) {
    QTemporaryDir dir;
    ResultTableModel table;
    table.ShowColumns(4 | 128);
    // With up to 96 x in a row, the rows come to about 1.23 million bytes, which passes the 1 <<
    // 20 checked below. Fewer or shorter rows could fall under it.
    constexpr int kRows = 20000;  // about 20 times the size of one write piece
    QStringList expected = HeadLines("KAVELIN Log File , " + GeneralDateTimeText(kNow)) +
                           StatisticsLines("10 ms", "25 ms", "18.33 ms");
    expected << "Response Time, Message Data";
    for (int i = 0; i < kRows; ++i) {
        // Rows of varying length (and a two-byte character) so that line and
        // piece boundaries fall everywhere.
        const QString data = QString::fromUtf8("\xC3\xA4") + QString(i % 97, QLatin1Char('x'));
        table.AddResultRow(kNow, data, false, static_cast<uint32_t>(i), "", false);
        expected << QString::number(i) + " ms, " + data;
    }
    const QString path = dir.filePath("large.txt");
    ASSERT_TRUE(WriteResultsFile(path, Header(), table, kNow, nullptr));
    const QByteArray written = ReadAll(path);
    EXPECT_GT(written.size(), 1 << 20);
    EXPECT_TRUE(written == Crlf(expected)) << "the file differs from the table";
    EXPECT_EQ(written, ResultsFileText(Header(), table, kNow).toUtf8());
}

// The rows are written from the stored values, not from the table's cell
// texts; they must still be those texts byte for byte, whatever the locale.
// Around midnight the cached date must follow the day, a second the cached
// time, and a clock set back must not keep a later text.
TEST(ResultsFileTest, RowsAreTheTableTextsByteForByteInEveryLocale) {
    constexpr int64_t kDay = 86400;
    // 2440588 is the Julian day of 1 January 1970, so this is 1 January 2027, 00:00, in seconds
    // since then; midnight - 1 is 23:59:59 on 31 December 2026.
    const int64_t midnight = QDate(2026, 12, 31).toJulianDay() * kDay - 2440588 * kDay + kDay;
    // A repeated second, a step over midnight, a step back over it, and times before 1970: -kDay -
    // 3661 is 22:58:59 on 30 December 1969.
    const int64_t times[] = {midnight - 1, midnight - 1, midnight,  midnight + 1,
                             midnight - 2, 0,            -1,        -kDay - 3661,
                             midnight + 59, midnight + 3600 * 13 + 60 * 7 + 9};
    const QString pings[] = {"10.0.0.1,, 32, 7, 128",   "::1,, 32, 0, 64",
                             "host,, -5, -3, 0",        "Request timed out.",
                             "10.0.0.1,, 32, NA, 128",  "lost reply\n",
                             "a, b",                    "x,, 2147483647, 99999, 255"};
    const QString data[] = {"Generated", QString::fromUtf8("Daten f\u00fcr Gr\u00f6\u00dfe"), "",
                            "file.bin (42 bytes)"};
    const uint32_t responses[] = {0, 1, 2, 15, 16, 17, 4294967295u};
    const int16_t resolutions[] = {1, 16, 0, -3};

    // Four resolutions times ten moments give 40 result rows, and every fifth one adds a message,
    // 8 in all. The lists of 4, 7 and 8 values are walked at their own pace, so their values meet
    // in changing combinations.
    const auto fill = [&](ResultTableModel& table) {
        int i = 0;
        for (const int16_t resolution : resolutions) {
            table.setTimerResolution(resolution);
            for (const int64_t t : times) {
                // Division in C++ rounds towards zero, so days before 1970 need the shift by kDay
                // - 1: for t = -1 it gives -86400 / 86400 = -1, the day before, where -1 / 86400
                // would give 0. The remainder is lifted in a like way, from -1 to 86399, which is
                // 23:59:59.
                const QDateTime when(QDate::fromJulianDay(2440588 + (t >= 0 ? t : t - kDay + 1) / kDay),
                                     QTime(0, 0).addSecs(static_cast<int>(((t % kDay) + kDay) % kDay)));
                const bool ping = i % 3 != 0;
                table.AddResultRow(t, data[i % 4], i % 2 == 0, responses[i % 7], pings[i % 8], ping,
                                   i);
                if (i % 5 == 0)
                    table.AddProgramMessage(QString::fromUtf8("Reason : 2085, \u00e4 %1").arg(i),
                                            ping, when);
                ++i;
            }
        }
    };
    const std::pair<const char*, int16_t> layouts[] = {
        {"every column", 1023},
        {"time and messages", 2 | 512},
        {"ping only", 8 | 16 | 32 | 64},
        {"date, data, persistent", 1 | 128 | 256},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("rows.txt");
    const QLocale before;
    for (const char* locale : {"C", "de_DE", "ar_EG", "fa_IR", "hi_IN", "ja_JP", "th_TH"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const auto& [name, columns] : layouts) {
            ResultTableModel table;
            table.ShowColumns(columns);
            fill(table);
            ASSERT_TRUE(WriteResultsFile(path, Header(), table, kNow, nullptr));
            const QByteArray written = ReadAll(path);
            const QByteArray expected = ResultsFileText(Header(), table, kNow).toUtf8();
            EXPECT_EQ(written, expected) << locale << ", " << name;
            // The reference holds every row (and did not lose them the same way).
            EXPECT_EQ(written.count("\r\n"), 16 + table.RowCount()) << locale << ", " << name;
        }
    }
    // The default locale belongs to the whole process and the date texts depend on it, so it goes
    // back for the tests that follow.
    QLocale::setDefault(before);
}

TEST(ResultsFileTest, FailureNamesTheFileAndKeepsTheOldOne) {
    QTemporaryDir dir;
    ResultTableModel table;
    QString error;

    const QString missing = dir.filePath("no/such/folder/r.txt");
    EXPECT_FALSE(WriteResultsFile(missing, Header(), table, kNow, &error));
    EXPECT_TRUE(error.startsWith(missing + ": ")) << error.toStdString();
    EXPECT_GT(error.size(), missing.size() + 2);
    EXPECT_FALSE(QFileInfo::exists(missing));

    EXPECT_FALSE(WriteResultsFile("", Header(), table, kNow, &error));
    EXPECT_FALSE(error.isEmpty());

    // A folder where the file should be: the folder stays as it is.
    const QString folder = dir.filePath("taken");
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_FALSE(WriteResultsFile(folder, Header(), table, kNow, &error));
    EXPECT_TRUE(error.startsWith(folder + ": "));
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A folder path that runs through a plain file cannot be created; the
    // plain file is left alone.
    const QString plain = dir.filePath("plain");
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    EXPECT_FALSE(WriteResultsFile(plain + "/r.txt", Header(), table, kNow, &error));
    EXPECT_EQ(ReadAll(plain), "old");
}

TEST(ResultsFileTest, ProposedNameAndGeneralDateTime) {
    // The name is the profile without outer blanks, a blank, the date, and the time without
    // colons. An empty profile keeps that blank, so its name starts with one.
    const std::pair<QString, QString> cases[] = {
        {"  Night run  ", "Night run 2002-03-07 090502.txt"},
        {"", " 2002-03-07 090502.txt"},
        {"P", "P 2002-03-07 090502.txt"},
        {"\tTab ", "\tTab 2002-03-07 090502.txt"},  // only blanks are trimmed
    };
    for (const auto& [profile, name] : cases) {
        EXPECT_EQ(ProposedResultsFileName(profile, kNow), name);
    }
    EXPECT_EQ(ProposedResultsFileName("P", QDateTime(QDate(2026, 12, 31), QTime(23, 0, 9))),
              "P 2026-12-31 230009.txt");

    // An hour past noon shows that the time stays on the 24 hour clock while the date follows the
    // locale's short format.
    const QString general = GeneralDateTimeText(QDateTime(QDate(2002, 3, 7), QTime(21, 5, 2)));
    EXPECT_EQ(general, QLocale().toString(QDate(2002, 3, 7), QLocale::ShortFormat) + " 21:05:02");
    EXPECT_TRUE(general.endsWith(" 21:05:02"));
}
