#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "agents/control/DetectionRulesJob.h"
#include "agents/control/RulesEvaluationDataChangeHandler.h"
#include "common/utils/SystemTimeSource.h"
#include "support/FakeRulesVersionsData.h"
#include "support/RecordingReporter.h"

using agentstest::FakeConnection;

namespace
{

// The real control channel over an I/O service the test runs by hand; the versions come from the area's
// fake, through a new view for each reading as the application's supplier gives them.
class RulesChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        machines.add(3, "pc-3");
        machines.add(5, "pc-5");
        versionsData->script.answer("getCurrentRulesRevision", std::int32_t{44});
        versionsData->script.answer("getExclusionsVersion", std::int32_t{7});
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
        control.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
        drain();
        return connection;
    }

    std::shared_ptr<vqtest::FakeRulesVersionsData> versionsData = std::make_shared<vqtest::FakeRulesVersionsData>();
    int readings = 0;
    boost::asio::io_context io;
    vqtest::RecordingReporter log;
    agentstest::FakeMachines machines;
    agentstest::RecordingVersionStore versions;
    agentstest::RecordingStatusWriter statusWriter;
    utils::SystemTimeSource systemTime;
    control_channel::ControlHandler control{io, log, nullptr, &machines, &versions, &statusWriter, systemTime};
    control_channel::RulesEvaluationDataChangeHandler handler{log, [this] {
                                                                  ++readings;
                                                                  return versionsData;
                                                              }};
};

const char* const kCurrent =
    R"({"rulesUpdate":{"rulesVersion":44,"exclusionsVersion":7,"moduleSafeFlagsVersion":0,"modulesTagsVersion":0}})";

TEST_F(RulesChangeTest, NothingIsSubmittedBeforeTheChannelExistsAndTheSetUpSubmitsTheCurrentVersions)
{
    EXPECT_FALSE(handler.rulesEvaluationDataChanged());
    EXPECT_EQ(readings, 0);
    EXPECT_TRUE(versionsData->script.calls().empty());
    EXPECT_TRUE(handler.setControlHandler(&control));
    EXPECT_TRUE(log.contains("New version of rules evaluation data detected: rulesVersion=44, exclusionsVersion=7, "
                             "moduleSafeFlagsVersion=0, modulesTagsVersion=0"));
    // An agent with an older exclusions version gets all four of the server's versions.
    auto connection =
        poll("pc-3", R"({"rulesUpdate":{"rulesVersion":44,"exclusionsVersion":3,"moduleSafeFlagsVersion":0}})");
    EXPECT_EQ(connection->status(), 200);
    EXPECT_EQ(connection->body(), kCurrent);
    EXPECT_TRUE(log.contains("New version of rules evaluation data (exclusionsVersion=7) sent to pc-3. "));
}

TEST_F(RulesChangeTest, AgentsThatAreUpToDateOrReportNothingAreNotAnswered)
{
    handler.setControlHandler(&control);
    const std::vector<std::string> bodies = {
        R"({"rulesUpdate":{"rulesVersion":-1}})",
        R"({"rulesUpdate":{"rulesVersion":44,"exclusionsVersion":7,"moduleSafeFlagsVersion":0,"modulesTagsVersion":0}})",
        R"({"rulesUpdate":{}})",
        R"({"ping":{"major":4}})",
    };
    for (const auto& body : bodies)
    {
        SCOPED_TRACE(body);
        EXPECT_FALSE(poll("pc-5", body)->sent().has_value());
    }
}

TEST_F(RulesChangeTest, TheLatestNotificationReplacesTheJob)
{
    handler.setControlHandler(&control);
    versionsData->script.answer("getCurrentRulesRevision", std::int32_t{45});
    EXPECT_TRUE(handler.rulesEvaluationDataChanged());
    versionsData->script.answer("getExclusionsVersion", std::int32_t{8});
    EXPECT_TRUE(handler.rulesEvaluationDataChanged());
    auto connection = poll("pc-3", R"({"rulesUpdate":{"rulesVersion":44}})");
    EXPECT_EQ(
        connection->body(),
        R"({"rulesUpdate":{"rulesVersion":45,"exclusionsVersion":8,"moduleSafeFlagsVersion":0,"modulesTagsVersion":0}})");
    // The broadcast job stays for the next agent.
    EXPECT_EQ(poll("pc-5", R"({"rulesUpdate":{"modulesTagsVersion":3}})")->status(), 200);
}

TEST_F(RulesChangeTest, UnreadableReportsAreAnsweredWithBadRequest)
{
    vqtest::RecordingReporter jobLog;
    const control_channel::DetectionRulesJob job(jobLog, {{"rulesVersion", 1}, {"exclusionsVersion", 2}});
    struct Case
    {
        const char* body;
        int status;  // 0: no answer
        bool result;
    };
    const Case cases[] = {
        {R"({"rulesUpdate":{"rulesVersion":"44"}})", 400, true},
        {R"({"rulesUpdate":[1,2]})", 400, true},
        {R"({"rulesUpdate":{"rulesVersion":)", 400, true},
        {R"({"rulesUpdate":{"exclusionsVersion":2.0}})", 0, false},
        {R"({"rulesUpdate":{"exclusionsVersion":0}})", 200, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        auto connection = std::make_shared<FakeConnection>();
        EXPECT_EQ(job(connection, c.body, 3, "pc-3"), c.result);
        EXPECT_EQ(connection->status(), c.status);
    }
    EXPECT_TRUE(jobLog.contains("DetectionRulesJob()"));
    // A request that something else answered already is left alone.
    auto answered = std::make_shared<FakeConnection>();
    answered->reply(web::HttpReply(200, "other"));
    EXPECT_FALSE(job(answered, R"({"rulesUpdate":{"rulesVersion":0}})", 3, "pc-3"));
    EXPECT_EQ(answered->replyCalls(), 1);
}

}  // namespace
