// The test hosts themselves: a test that moved onto one of its hosts outlives their removal, which ends every
// process still on them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/TestHosts.h"

namespace test_hosts_test
{

TEST(TestHosts, ATestThatEnteredAHostOutlivesTheRemovalOfTheHosts)
{
    if (const std::optional<std::string> reason = vqtest::TestHosts::unavailable())
        GTEST_SKIP() << "no test hosts on this machine: " << *reason;
    // In a child of its own: removed with the hosts, it would end by SIGKILL.
    EXPECT_EXIT(
        {
            {
                vqtest::TestHosts hosts({"agents"});
                hosts.enter("agents");
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace test_hosts_test
