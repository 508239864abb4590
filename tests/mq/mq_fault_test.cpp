// Faults outside the MQI: a library that loads but lacks an entry point, and
// no library at all.

#include <gtest/gtest.h>

#include "mq/clsMQ.h"

// The broken library must come from the environment the test is run in, as nothing here sets it
// up. The fault has to show in three places: PutMsg's return value, GetReason() and the text of
// LastFault().
TEST(LibraryFault, MissingEntryPointEndsTheOperationWithANamedCode) {
    clsMQ mq;
    mq.setConnectiontype(1);
    EXPECT_EQ(mq.PutMsg("x"), 2012);
    EXPECT_EQ(mq.GetReason(), 2012);
    EXPECT_EQ(mq.GetReasonDesc(2012), QStringLiteral("MQRC_ENVIRONMENT_ERROR       "));
    EXPECT_EQ(mq.LastFault().count(QStringLiteral("fakemq-broken/libmqm_r.so")), 1)
        << "the path once: " << mq.LastFault().toStdString();
    EXPECT_TRUE(mq.LastFault().contains(QStringLiteral("MQDISC"))) << mq.LastFault().toStdString();
    EXPECT_FALSE(mq.BuiltInQueueManager());
    // A second operation on the same object must fail with 2012 again, though the library file
    // itself could be loaded.
    std::string buffer(3, 'x');
    EXPECT_EQ(mq.GetMsg(buffer), 2012);
}

TEST(LibraryFault, NoLibraryAndNoBuiltInQueueManager) {
    clsMQ mq;
    mq.setConnectiontype(2);
    EXPECT_EQ(mq.PutMsg("x"), 2012);
    const std::string fault = mq.LastFault().toStdString();
    EXPECT_NE(fault.find("libmqic_r.so"), std::string::npos) << fault;
    EXPECT_NE(fault.find("libkavelin-qm.so"), std::string::npos) << fault;
    // This wording is glibc's own loader message, so the fault text must carry the loader's reason
    // besides both file names.
    EXPECT_NE(fault.find("cannot open shared object file"), std::string::npos) << fault;
    EXPECT_EQ(mq.LastFault().count(QStringLiteral("libkavelin-qm.so")), 1) << fault;
    EXPECT_EQ(mq.LastFault().count(QStringLiteral("libmqic_r.so")), 1) << fault;
    EXPECT_EQ(mq.LibraryStatus(), QStringLiteral("No MQ library available (libmqic_r.so)"));
}
