#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "agents/AgentFakes.h"
#include "agents/control/ComputerInfoHandler.h"
#include "agents/control/ControlHandler.h"
#include "common/utils/SystemTimeSource.h"
#include "events/pipeline/IComputerGroupsLookup.h"
#include "support/RecordingReporter.h"

using events::ComputerGroupNode;
using events::ComputerNode;
using events::IComputerGroupsLookup;

using agentstest::FakeConnection;

namespace
{

// All > Sales > pc-3 and pc-12; pc-5 is unknown to the groups. Counts the tag reads.
class FakeGroups : public IComputerGroupsLookup
{
public:
    FakeGroups()
    {
        auto root = std::make_shared<ComputerGroupNode>(ComputerGroupNode{u"All", nullptr});
        auto sales = std::make_shared<ComputerGroupNode>(ComputerGroupNode{u"Sales", root});
        computers[3] = std::make_shared<ComputerNode>(ComputerNode{sales});
        computers[12] = std::make_shared<ComputerNode>(ComputerNode{sales});
        tags[3] = {u"laptop", u"vip"};
        tags[12] = {u"old"};
    }
    std::shared_ptr<const ComputerNode> findComputer(std::int32_t id) const override
    {
        auto found = computers.find(id);
        return found == computers.end() ? nullptr : found->second;
    }
    std::optional<std::set<std::u16string>> getComputerTags(std::int32_t id) const override
    {
        std::lock_guard lock(mutex);
        ++reads[id];
        auto found = tags.find(id);
        if (found == tags.end())
            return std::nullopt;
        return found->second;
    }
    std::map<int, std::shared_ptr<ComputerNode>> computers;
    std::map<int, std::set<std::u16string>> tags;
    mutable std::map<int, int> reads;
    mutable std::mutex mutex;
};

class ComputerInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        machines.add(3, "pc-3");
        machines.add(5, "pc-5");
        machines.add(12, "pc-12");
        handler.setControlHandler(control);
        drain();
    }

    void drain()
    {
        io.restart();
        io.poll();
    }

    std::shared_ptr<FakeConnection> poll(const std::string& machine, const std::string& body)
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", machine);
        auto connection = std::make_shared<FakeConnection>();
        control->handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
        drain();
        return connection;
    }

    static std::string report(const std::string& groups, const std::string& tags)
    {
        return R"({"computerInfo":{"computerGroups":[)" + groups + R"(],"computerTags":[)" + tags + "]}}";
    }

    boost::asio::io_context io;
    vqtest::RecordingReporter log;
    agentstest::FakeMachines machines;
    agentstest::RecordingVersionStore versions;
    agentstest::RecordingStatusWriter statusWriter;
    utils::SystemTimeSource time;
    std::shared_ptr<control_channel::ControlHandler> control =
        std::make_shared<control_channel::ControlHandler>(io, log, nullptr, &machines, &versions, &statusWriter, time);
    FakeGroups groups;
    control_channel::ComputerInfoHandler handler{log, &groups};
};

TEST_F(ComputerInfoTest, AgentsWithAnotherViewGetTheServersOnly)
{
    struct Case
    {
        std::string body;
        int status;  // 0: no answer
    };
    const Case cases[] = {
        {report(R"("Sales","All")", R"("laptop","vip")"), 0},
        {report(R"("Sales","All")", R"("vip","laptop")"), 200},
        {report(R"("All")", R"("laptop","vip")"), 200},
        {R"({"ping":{}})", 0},
        {R"({"computerInfo":{"computerGroups":["Sales","All"]}})", 400},
        {R"({"computerInfo":[]})", 400},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(poll("pc-3", c.body)->status(), c.status);
    }
    EXPECT_EQ(poll("pc-3", report(R"("All")", ""))->body(),
              R"({"computerInfo":{"computerGroups":["Sales","All"],"computerTags":["laptop","vip"]}})");
    EXPECT_TRUE(log.contains("Computer info for pc-3 changed to: Hierarchy/Tags Sales/All, laptop,vip"));
    EXPECT_TRUE(log.contains("ComputerGroupsJob()"));
    // The tags were read once and then served from the cache.
    EXPECT_EQ(groups.reads[3], 1);
}

TEST_F(ComputerInfoTest, AComputerUnknownToTheGroupsIsLoggedAndNotAnswered)
{
    EXPECT_FALSE(poll("pc-5", report(R"("All")", ""))->sent().has_value());
    EXPECT_TRUE(log.contains("Error finding machine pc-5. Could not find the group"));
}

TEST_F(ComputerInfoTest, AnUpdateDropsTheListedComputersTagsBeforeTheJobIsOfferedAgain)
{
    EXPECT_FALSE(poll("pc-12", report(R"("Sales","All")", R"("old")"))->sent().has_value());
    groups.tags[12] = {u"new"};
    EXPECT_FALSE(poll("pc-12", report(R"("Sales","All")", R"("old")"))->sent().has_value());
    EXPECT_TRUE(handler.triggerUpdate({12}));
    drain();
    EXPECT_EQ(poll("pc-12", report(R"("Sales","All")", R"("old")"))->body(),
              R"({"computerInfo":{"computerGroups":["Sales","All"],"computerTags":["new"]}})");
    EXPECT_EQ(groups.reads[12], 2);
}

TEST_F(ComputerInfoTest, TagsNobodyReadForAWholePeriodAreEvicted)
{
    poll("pc-3", report(R"("Sales","All")", R"("laptop","vip")"));
    poll("pc-12", report(R"("Sales","All")", R"("old")"));
    control->runHousekeeping();
    drain();
    EXPECT_FALSE(log.contains("ComputerTagsCache: removed"));
    poll("pc-3", report(R"("Sales","All")", R"("laptop","vip")"));
    control->runHousekeeping();
    drain();
    EXPECT_TRUE(log.contains("ComputerTagsCache: removed 1 unused entries"));
    poll("pc-12", report(R"("Sales","All")", R"("old")"));
    EXPECT_EQ(groups.reads[12], 2);
    EXPECT_EQ(groups.reads[3], 1);
}

TEST_F(ComputerInfoTest, WithoutTheChannelNothingIsTriggered)
{
    control.reset();
    EXPECT_FALSE(handler.triggerUpdate({3}));
}

}  // namespace
