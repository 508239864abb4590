// A push to a gateway that is not on loopback, in a network namespace of the
// test's own: the address is routed into loopback, where nothing answers.
#include <gtest/gtest.h>

#include <QUrl>

#include "metrics/PushgatewayClient.h"
#include "metrics/ThreadExit.h"
#include "tests/net/OwnNetns.h"

namespace {

// Qt asks the system for a proxy only for hosts beyond loopback, and doing so
// starts a thread of Qt's that lives until the exit and is never joined.
TEST(PushgatewayClientTest, AGatewayBeyondLoopbackIsReachedWithoutAskingForAProxy) {
    ASSERT_FALSE(SilentHost().isEmpty()) << "run through tests/net/own_netns.sh";
    {
        PushgatewayClient client(QUrl(QStringLiteral("http://%1:9091").arg(SilentHost())));
        QString error;
        EXPECT_FALSE(client.PushAndWait("Loop", "kavelin_running 1\n", 300, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(ThreadIdsNamed("QLibProxyWrapper").isEmpty());
}

}  // namespace
