// The test hosts' slow link: it is made within a few seconds, whoever reads what the tool prints, and a round
// trip across it takes the delay it was asked for, each way, while the hosts' own link stays fast.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/TestHosts.h"

namespace slowlink
{
namespace
{

class SlowLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> reason = vqtest::TestHosts::unavailable())
            GTEST_SKIP() << "no test hosts on this machine: " << *reason;
        hosts.emplace(std::vector<std::string>{"near", "far"});
    }
    void TearDown() override
    {
        if (listener >= 0)
            ::close(listener);
    }

    // A listening socket on the far host, on every address it has: a connect to it completes in the kernel.
    void listenOnFarHost()
    {
        hosts->enter("far");
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 64), 0);
        hosts->enter("near");
    }

    std::optional<vqtest::TestHosts> hosts;
    std::uint16_t port = vqtest::freeLocalPort();
    int listener = -1;
};

TEST_F(SlowLinkTest, IsMadePromptlyAndDelaysEachWayByItsDelay)
{
    // The tool's output is read to its end: a process of the link that kept it open would hold the caller.
    std::promise<std::string> made;
    std::future<std::string> address = made.get_future();
    std::thread maker([&] {
        try
        {
            made.set_value(hosts->slowLink("near", "far", 25, 0));
        }
        catch (...)
        {
            made.set_exception(std::current_exception());
        }
    });
    const bool prompt = address.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!prompt)
    {
        // Removing the set ends the link's processes, and with them the wait; this thread is on no test host
        // yet, so it is not ended with them.
        std::string ignored;
        httptest::runCommand(std::string(VQ_SOURCE_DIR) + "/scripts/testhosts down " + hosts->name(), ignored);
    }
    maker.join();
    ASSERT_TRUE(prompt) << "the slow link was not made within 20 s";
    const std::string far = address.get();

    listenOnFarHost();

    const std::vector<double> slow = vqtest::TestHosts::connectTimesMs(far, port, 10);
    const std::vector<double> fast = vqtest::TestHosts::connectTimesMs(hosts->address("far"), port, 10);
    ASSERT_GE(slow.size(), 8u);
    ASSERT_GE(fast.size(), 8u);
    // 25 ms each way: about 50 ms for the SYN and its answer.
    EXPECT_GE(slow[slow.size() / 2], 45.0);
    EXPECT_LT(slow[slow.size() / 2], 150.0);
    EXPECT_LT(fast[fast.size() / 2], 10.0);
}

}  // namespace
}  // namespace slowlink
