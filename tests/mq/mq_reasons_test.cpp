/*
 * Checks the texts that clsMQ::GetReasonDesc gives for reason codes, first for chosen codes and
 * then by a scan over a whole range. A code without an entry, such as 2015 or -1, gives the same
 * text as code 0.
 */
#include <gtest/gtest.h>

#include "mq/ReasonTable.h"
#include "mq/clsMQ.h"

struct ReasonCase {
    int32_t code;
    const char* text;
};

class ReasonNames : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonNames, PaddedName) {
    EXPECT_EQ(clsMQ::GetReasonDesc(GetParam().code), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReasonNames,
                         ::testing::Values(ReasonCase{2033, "MQRC_NO_MSG_AVAILABLE        "},
                                           ReasonCase{2045, "MQRC_OPTION_NOT_VALID_FOR_TYPE"},
                                           ReasonCase{2022, "MQRC_INT_ATTR_COUNT_TOO_SMALL "},
                                           ReasonCase{2001, "MQRC_ALIAS_BASE_Q_TYPE_ERROR "},
                                           ReasonCase{2296, "MQRC_CHANNEL_NOT_ACTIVATED   "},
                                           ReasonCase{0, "MQRC_NONE                    "},
                                           ReasonCase{2015, "MQRC_NONE                    "},
                                           ReasonCase{2297, "MQRC_NONE                    "},
                                           ReasonCase{-1, "MQRC_NONE                    "}));

TEST(ReasonTable, HoldsTheFullListAndEveryEntryIsPaddedTo29Or30) {
    EXPECT_EQ(ReasonTableSize(), 172);
    int known = 0;
    for (int32_t code = 1990; code <= 2310; ++code) {
        const QString text = clsMQ::GetReasonDesc(code);
        // The blank after MQRC_NONE keeps a longer name with that beginning from being skipped as
        // unknown.
        if (text.startsWith(QStringLiteral("MQRC_NONE ")))
            continue;
        ++known;
        const QString name = text.trimmed();
        // Names up to 28 characters are filled to 29, longer ones to 30: MQRC_NO_MSG_AVAILABLE has
        // 21 and gets 8 blanks, a name of 29 gets one.
        EXPECT_EQ(text.size(), name.size() <= 28 ? 29 : 30) << code;
        EXPECT_TRUE(name.startsWith(QStringLiteral("MQRC_"))) << code;
    }
    EXPECT_EQ(known, 172);
}
