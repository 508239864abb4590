// Foreign text as the program writes it: no character of it can end a line,
// start one, or move a terminal's cursor; readable text stays as it was.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include <QString>

#include "settings/ForeignText.h"

namespace {

TEST(PrintableText, ControlsAndBrokenUtf8BecomeEscapesAndTheRestStays) {
    const struct {
        std::string in, out;
        bool utf8;  // the same holds for the text as a QString
    } cases[] = {
        {"SYSTEM.DEFAULT.LOCAL.QUEUE", "SYSTEM.DEFAULT.LOCAL.QUEUE", true},
        {"a\r\nb", "a\\x0d\\x0ab", true},
        {std::string("nul\0tab\t", 8), "nul\\x00tab\\x09", true},
        {"\x1b[2Jdel\x7f", "\\x1b[2Jdel\\x7f", true},
        {"next \xc2\x85line", "next \\xc2\\x85line", true},  // U+0085, a C1 control
        {"Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x93\xa8", "Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x93\xa8", true},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp", true},  // U+00A0 is no control
        {"half \xc3", "half \\xc3", false},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf", false},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableText(std::string_view(c.in)), c.out) << c.in;
        if (c.utf8) {
            EXPECT_EQ(PrintableText(QString::fromStdString(c.in)).toStdString(), c.out) << c.in;
        }
    }
}

TEST(PrintableText, QtStringsAreEscapedAsTheirUtf8) {
    EXPECT_EQ(PrintableText(QStringLiteral("421 closing\r\n2030-01-01, 5 ms, ")),
              QStringLiteral("421 closing\\x0d\\x0a2030-01-01, 5 ms, "));
    EXPECT_EQ(PrintableText(QString(QChar(0x85)) + QStringLiteral("x")), QStringLiteral("\\xc2\\x85x"));
    const QString kept = QStringLiteral("Z\u00fcrich \u20ac ") + QString::fromUtf8("\xf0\x9f\x93\xa8");
    EXPECT_EQ(PrintableText(kept), kept);
    EXPECT_FALSE(PrintableText(QString(QChar(0xd800))).contains(QChar(0xd800)));
}

TEST(PrintableText, AProblemLineIsOneLine) {
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    PrintProblemLine(stream, QStringLiteral("server said 550\r\nkavelin: forged\n"));
    std::rewind(stream);
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, n), "kavelin: server said 550\\x0d\\x0akavelin: forged\\x0a\n");
}

}  // namespace
