/*
 * Drives ResultTableModel the way a run does: ShowColumns picks the columns from a bit mask,
 * AddResultRow and AddProgramMessage append rows, and the cells are read back as text. The column
 * set decides what a row can hold, so it is chosen before rows are added, and choosing it again
 * empties the table. A model tester watches the signals and indexes in the tests that use the
 * fixture. The last test covers the texts of the statistics, AverageText and MsText, which need no
 * model.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QSize>

#include "data_QtPrinters.h"
#include "engine/PingReply.h"
#include "engine/ResultTableModel.h"
#include "engine/StatisticsText.h"

namespace {

// Month, day, hour, minute and second are single digits, so a cell without zero padding would
// differ from the expected text.
const QDateTime kWhen(QDate(2002, 3, 7), QTime(9, 5, 2));
const QDateTime kLater(QDate(2002, 3, 7), QTime(21, 40, 0));

QStringList RowCells(const ResultTableModel& m, int row) {
    QStringList cells;
    for (int c = 0; c < m.columnCount(); ++c)
        cells << m.CellText(row, c);
    return cells;
}

// The tester holds a pointer to the model, so the model must be declared first: members are
// destroyed in reverse order and the tester goes before it. In Fatal mode a broken model rule
// aborts the program instead of failing one test.
struct Fixture {
    ResultTableModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

}  // namespace

TEST(ResultTableModelTest, ColumnsInBitOrderWithHeadersAndWidths) {
    Fixture f;
    f.model.ShowColumns(1023);
    EXPECT_EQ(
        f.model.HeaderTexts(),
        (QStringList{"Date", "Time", "Response Time", "Ping Adress", "Ping Bytes", "Ping Time",
                     "Ping TTL", "Message Data", "Persistent", "Program Messages"}));
    const int widths[] = {65, 55, 90, 75, 65, 65, 60, 200, 75, 150};
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(f.model.InitialWidth(c), widths[c]) << c;
        EXPECT_EQ(f.model.headerData(c, Qt::Horizontal, Qt::SizeHintRole).toSize().width(),
                  widths[c]);
        EXPECT_EQ(f.model.headerData(c, Qt::Horizontal).toString(), f.model.HeaderTexts()[c]);
    }

    // A bit set picks its columns, always in bit order; bits above 512 add none.
    struct Case {
        int16_t bits;
        QStringList headers;
    };
    // The last entry calls HeaderTexts while the mask 1023 is still in force, so it holds all ten
    // headers; the array must be built before the loop changes the columns. The mask 1024 | 2048 |
    // 8 leaves just bit 8, the fourth column, and -1 has each of the ten bits set.
    const Case cases[] = {
        {0, {}},
        {4, {"Response Time"}},
        {512, {"Program Messages"}},
        {256 | 2 | 1, {"Date", "Time", "Persistent"}},
        {static_cast<int16_t>(1024 | 2048 | 8), {"Ping Adress"}},
        {-1, f.model.HeaderTexts()},
    };
    for (const auto& c : cases) {
        f.model.ShowColumns(c.bits);
        EXPECT_EQ(f.model.HeaderTexts(), c.headers) << c.bits;
        EXPECT_EQ(f.model.columnCount(), c.headers.size());
    }
}

TEST(ResultTableModelTest, MeasurementRowCells) {
    struct Case {
        const char* name;
        int16_t resolution;
        uint32_t response;
        QString ping;
        bool showPing;
        QStringList cells;  // columns 3..7: response, address, bytes, ping time, TTL
    };
    const Case cases[] = {
        {"resolution 10, 8 ms", 10, 8, "", false, {"< 10 ms", "NA", "NA", "NA", "NA"}},
        {"resolution 10, 9 ms", 10, 9, "", false, {"9 ms", "NA", "NA", "NA", "NA"}},
        {"resolution 1, 0 ms", 1, 0, "", false, {"0 ms", "NA", "NA", "NA", "NA"}},
        {"large time", 1, 4000000000u, "", false, {"4000000000 ms", "NA", "NA", "NA", "NA"}},
        {"comma reply, fast",
         10,
         120,
         "10.0.0.1,, 32, 0, 128",
         true,
         {"120 ms", "10.0.0.1", "32", "< 10 ms", "128"}},
        {"comma reply, slow",
         10,
         120,
         "10.0.0.1,, 32, 15, 64",
         true,
         {"120 ms", "10.0.0.1", "32", "15 ms", "64"}},
        {"time-out",
         1,
         5,
         "Request timed out.",
         true,
         {"5 ms", "Request timed out.", "NA", "NA", "NA"}},
        {"failure text with line feed",
         1,
         5,
         "Unable to resolve nohost\n",
         true,
         {"5 ms", "Unable to resolve nohost", "NA", "NA", "NA"}},
        {"third part NA",
         1,
         5,
         "1.2.3.4,, 32, NA, 128",
         true,
         {"5 ms", "1.2.3.4", "32", "NA", "128"}},
        {"odd numbers kept as text",
         10,
         5,
         "1.2.3.4,, 032, 3x, 1",
         true,
         {"< 10 ms", "1.2.3.4", "032", "< 10 ms", "1"}},
        {"too few parts", 1, 5, "a, b", true, {"5 ms", "a", "b", "", ""}},
        {"ping off ignores the reply",
         1,
         5,
         "10.0.0.1,, 32, 0, 128",
         false,
         {"5 ms", "NA", "NA", "NA", "NA"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.model.ShowColumns(1023);
        f.model.setTimerResolution(c.resolution);
        f.model.AddResultRow(kWhen, "Generated Data", true, c.response, c.ping, c.showPing);
        ASSERT_EQ(f.model.rowCount(), 1);
        const QStringList cells = RowCells(f.model, 0);
        EXPECT_EQ(cells.mid(0, 2), (QStringList{"2002-03-07", "09:05:02"})) << c.name;
        EXPECT_EQ(cells.mid(2, 5), c.cells) << c.name;
        EXPECT_EQ(cells.mid(7), (QStringList{"Generated Data", "Yes", ""})) << c.name;
        EXPECT_FALSE(f.model.IsProgramMessage(0));
        // The stored split must agree with splitting the reply text itself.
        const PingColumns p = SplitPingReply(c.ping.trimmed(), c.showPing, c.resolution);
        // The reply is trimmed for the comparison because the model drops the line feed at the end
        // of a failure text.
        EXPECT_EQ(cells.mid(3, 4), (QStringList{p.address, p.bytes, p.time, p.ttl})) << c.name;
    }
}

TEST(ResultTableModelTest, ProgramMessagesAndHiddenColumns) {
    {
        Fixture f;
        f.model.ShowColumns(1023);
        // The flag decides how the four ping columns of a message row look: true leaves them
        // blank, false puts NA there. The response, data and persistent columns are blank either
        // way. The return value tells whether the row was added, which needs the "Program
        // Messages" column.
        EXPECT_TRUE(f.model.AddProgramMessage("MQ error 2085", true, kLater));
        EXPECT_TRUE(f.model.AddProgramMessage("Mail sent", false, kLater));
        EXPECT_EQ(RowCells(f.model, 0), (QStringList{"2002-03-07", "21:40:00", "", "", "", "", "",
                                                     "", "", "MQ error 2085"}));
        EXPECT_EQ(RowCells(f.model, 1), (QStringList{"2002-03-07", "21:40:00", "", "NA", "NA", "NA",
                                                     "NA", "", "", "Mail sent"}));
        EXPECT_TRUE(f.model.IsProgramMessage(0));
        EXPECT_EQ(f.model.RowLine(1), "2002-03-07, 21:40:00, , NA, NA, NA, NA, , , Mail sent");
    }
    {
        // Only "Response Time": measurement rows hold just that; messages are lost.
        Fixture f;
        f.model.ShowColumns(4);
        f.model.AddResultRow(kWhen, "x", false, 42, "", false);
        EXPECT_FALSE(f.model.AddProgramMessage("lost", true, kWhen));
        EXPECT_EQ(f.model.rowCount(), 1);
        EXPECT_EQ(f.model.RowLine(0), "42 ms");
        EXPECT_EQ(f.model.data(f.model.index(0, 0)).toString(), "42 ms");
    }
    {
        // Only "Program Messages": measurement rows are empty rows.
        Fixture f;
        f.model.ShowColumns(512);
        f.model.AddResultRow(kWhen, "x", false, 42, "", false);
        EXPECT_TRUE(f.model.AddProgramMessage("Halted", false, kWhen));
        EXPECT_EQ(f.model.RowLine(0), "");
        EXPECT_EQ(f.model.RowLine(1), "Halted");
    }
    {
        // No columns: rows are still counted, and they are empty.
        Fixture f;
        f.model.ShowColumns(0);
        f.model.AddResultRow(kWhen, "x", false, 42, "", false);
        f.model.AddResultRow(kWhen, "x", false, 43, "", false);
        EXPECT_EQ(f.model.rowCount(), 2);
        EXPECT_EQ(f.model.RowLine(1), "");
        EXPECT_FALSE(f.model.AddProgramMessage("lost", false, kWhen));
    }
}

TEST(ResultTableModelTest, AppendsNotifyViewsAndRebuildsEmptyTheTable) {
    Fixture f;
    f.model.ShowColumns(2 | 128 | 256);
    // The spies are made after the first ShowColumns, so its reset and column insert are not
    // counted below.
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    QSignalSpy columns(&f.model, &QAbstractItemModel::columnsInserted);
    f.model.AddResultRow(kWhen, "Data A", false, 1, "", false);
    f.model.AddResultRow(kWhen.addSecs(3600), "Data B", true, 2, "", false);
    f.model.AddResultRow(kWhen.addSecs(7200), "Data A", false, 3, "", false);
    ASSERT_EQ(inserted.size(), 3);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Both are 2 for the third
    // append, so views hear of one row at a time.
    EXPECT_EQ(inserted[2][1].toInt(), 2);
    EXPECT_EQ(inserted[2][2].toInt(), 2);
    EXPECT_EQ(f.model.RowLine(0), "09:05:02, Data A, No");
    EXPECT_EQ(f.model.RowLine(1), "10:05:02, Data B, Yes");
    EXPECT_EQ(f.model.RowLine(2), "11:05:02, Data A, No");

    // Bits 1 and 4 give Date and Response Time. The rows go with the reset, and the two columns
    // are then announced as an insert of 0 to 1.
    f.model.ShowColumns(1 | 4);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(f.model.rowCount(), 0);
    ASSERT_EQ(columns.size(), 1);  // the new columns arrive as an insert
    EXPECT_EQ(columns[0][1].toInt(), 0);
    EXPECT_EQ(columns[0][2].toInt(), 1);
    f.model.AddResultRow(kWhen, "Data C", false, 1, "", false);
    EXPECT_EQ(f.model.RowLine(0), "2002-03-07, 1 ms");
    f.model.ClearAll();
    EXPECT_EQ(reset.size(), 2);
    EXPECT_EQ(f.model.rowCount(), 0);
    EXPECT_EQ(f.model.columnCount(), 0);
    EXPECT_TRUE(f.model.HeaderTexts().isEmpty());
    // ClearAll has left no cell at all, so this also shows that an index out of range gives an
    // empty text.
    EXPECT_EQ(f.model.CellText(0, 0), "");
}

TEST(ResultTableModelTest, DatesAndTimesAreTheTimestampsOwnWallClock) {
    Fixture f;
    f.model.ShowColumns(1 | 2);
    // The UTC and +05:00 stamps must keep their own clock reading: 08:07:06 stays so in whatever
    // zone the test runs. The stamp from 1969 lies before the epoch, where seconds counted from
    // 1970 are negative and a careless division would land on the wrong day or time.
    const QDateTime cases[] = {
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)),
        QDateTime(QDate(1969, 12, 31), QTime(13, 1, 2), Qt::UTC),
        QDateTime(QDate(2026, 6, 30), QTime(8, 7, 6), Qt::OffsetFromUTC, 3600 * 5),
    };
    const char* expected[] = {"1999-12-31, 23:59:59", "2000-01-01, 00:00:00",
                              "1969-12-31, 13:01:02", "2026-06-30, 08:07:06"};
    for (const QDateTime& t : cases)
        f.model.AddResultRow(t, "", false, 0, "", false);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(f.model.RowLine(r), expected[r]) << r;

    // A timestamp that was never set still gives a well-formed row.
    f.model.AddResultRow(QDateTime(), "", false, 0, "", false);
    EXPECT_EQ(f.model.RowLine(4), "1970-01-01, 00:00:00");
}

TEST(StatisticsTextTest, AverageUsesOneOrTwoDecimals) {
    // The value is rounded to two decimals, and a second decimal of 0 is then dropped: 0.999
    // becomes 1.00 and prints as "1.0 ms", while 55.0 / 3 prints as "18.33 ms". For 13.0 / 8,
    // which is 1.625, the neighbours are 1.62 and 1.63, and the even one wins. A small negative
    // value that rounds to zero loses its sign.
    const std::pair<double, const char*> cases[] = {
        {12, "12.0 ms"},
        {2.0 / 3, "0.67 ms"},
        {12.5, "12.5 ms"},
        {0, "0.0 ms"},
        {55.0 / 3, "18.33 ms"},
        {-1, "-1.0 ms"},
        {0.999, "1.0 ms"},
        {1234567.1, "1234567.1 ms"},
        {0.05, "0.05 ms"},
        // Halves go to the even neighbour, taken at the decimal value the
        // average stands for (199 / 200 is 0.995, stored a little below it).
        {0.125, "0.12 ms"},
        {0.375, "0.38 ms"},
        {199.0 / 200, "1.0 ms"},
        {2.675, "2.68 ms"},
        {1.005, "1.0 ms"},
        {13.0 / 8, "1.62 ms"},
        {-2.5 / 100, "-0.02 ms"},
        {0.004, "0.0 ms"},
        {-0.004, "0.0 ms"},
        {2147483647.0, "2147483647.0 ms"},
        {1e-300, "0.0 ms"},
    };
    for (auto [value, text] : cases)
        EXPECT_EQ(AverageText(value), text) << value;
    EXPECT_EQ(MsText(40), "40 ms");
    EXPECT_EQ(MsText(-1), "-1 ms");
}

// QCoreApplication keeps a reference to argc, so both must live until the tests are done, as they
// do here. InitGoogleTest then takes its own flags out of the same arguments.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
