// Two MQI libraries in one process: the built-in queue manager serves the
// server bindings, a client library under IBM's name the client channel.
// Neither may take the other's verbs.

#include <gtest/gtest.h>

#include "mq/MQLibrary.h"

TEST(LibraryScopes, AClientLibrarysOwnCallsStayInsideIt) {
    // The built-in queue manager first, as when a server profile measured
    // before a client profile in the same process.
    const MQLibrary& server = MQLibrary::Get(MQLibraryKind::Server);
    ASSERT_TRUE(server.Ok()) << server.Fault();
    ASSERT_TRUE(server.BuiltIn());
    const MQLibrary& client = MQLibrary::Get(MQLibraryKind::Client);
    ASSERT_TRUE(client.Ok()) << client.Fault();
    ASSERT_FALSE(client.BuiltIn());

    char name[] = "QM1";
    MQHCONN h = 0;
    MQLONG cc = -1;
    MQLONG reason = -1;
    client.Api().MQCONN(name, &h, &cc, &reason);
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(h, 4242) << "the client library's MQCONN reached another library's MQCONNX";

    // And the built-in queue manager still answers for itself.
    char none[] = "";
    MQHCONN builtIn = 0;
    server.Api().MQCONN(none, &builtIn, &cc, &reason);
    EXPECT_EQ(reason, 0);
    EXPECT_NE(builtIn, 4242);
    server.Api().MQDISC(&builtIn, &cc, &reason);
}
