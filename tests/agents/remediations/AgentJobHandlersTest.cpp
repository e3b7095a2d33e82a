// The forced poll and the sandbox submission: jobs that the next status poll of an agent receives.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agents/remediations/RemediationsManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "tests/agents/remediations/FakeConsoleTasks.h"
#include "tests/agents/remediations/RemediationServices.h"
#include "tests/agents/remediations/RemediationsFixture.h"

namespace
{

class AgentJobHandlersTest : public remediationstest::RemediationsFixture
{
protected:
    AgentJobHandlersTest() { manager.setControlHandler(&channel); }

    remediations::RemediationResult run(const std::string& action)
    {
        const utils::JsonValuePtr json = utils::JsonValue::parseTextDefault(action);
        return manager.findHandler(json)->remediate(json, nullptr, std::nullopt);
    }

    std::vector<int> targetsOf(const std::string& action)
    {
        const utils::JsonValuePtr json = utils::JsonValue::parseTextDefault(action);
        return manager.findHandler(json)->targetComputers(json);
    }

    remediationstest::FakeConsoleTasks console;
    remediations::RemediationsManager manager{remediationstest::servicesOf(log, data, groups, &console, nullptr)};
};

TEST_F(AgentJobHandlersTest, SyncQueuesAPollForTheComputerAndWakesItThroughTheConsole)
{
    console.wakeUpError = "console unreachable";
    EXPECT_EQ(run(R"({"action":"sync","computer":200})"), (remediations::RemediationResult{true, std::nullopt}))
        << "the console's wake-up failure is not the agent's";
    EXPECT_EQ(console.wakeUps, std::vector<boost::uuids::uuid>{remediationstest::kLabPcUuid});
    const auto lab = poll("pc-lab", "{}");
    EXPECT_EQ(lab->status(), 200);
    EXPECT_EQ(lab->body(), R"({"sync":{}})");
    EXPECT_FALSE(poll("pc-lab", "{}")->isReplied()) << "delivered once";
}

TEST_F(AgentJobHandlersTest, SyncIsCheckedLikeEveryActionOnAComputer)
{
    // The route checks the user's rights on the computer the poll is forced on.
    EXPECT_EQ(targetsOf(R"({"action":"sync","computer":200})"), std::vector<int>{200});
    EXPECT_FALSE(manager.findHandler(utils::JsonValue::parseTextDefault(R"({"action":"sync"})"))
                     ->requiredAccessRights()
                     .empty());
    for (const char* action : {R"({"action":"sync","computer":999})", R"({"action":"sync","computer":20})",
                               R"({"action":"sync","computer":"200"})", R"({"action":"sync"})"})
    {
        EXPECT_EQ(run(action), (remediations::RemediationResult{false, std::nullopt})) << action;
        EXPECT_TRUE(targetsOf(action).size() <= 1) << action;
    }
    EXPECT_TRUE(console.wakeUps.empty());
    EXPECT_FALSE(poll("pc-lab", "{}")->isReplied());
}

TEST_F(AgentJobHandlersTest, SandboxSubmissionGoesToTheFirstListedAgentThatPolls)
{
    const std::string action = R"({"action":"submitToSandvault","computerIds":[200,100],"sha1":")" +
                               std::string(40, 'a') +
                               R"(","sha256":"","commandLine":"tool.exe /x","fromRule":true,)"
                               R"("moduleId":42})";
    EXPECT_EQ(targetsOf(action), (std::vector<int>{200, 100}));
    EXPECT_EQ(run(action), (remediations::RemediationResult{true, std::nullopt}));

    const auto sales = poll("pc-sales", "{}");
    ASSERT_EQ(sales->status(), 200);
    const utils::JsonValuePtr message = utils::JsonValue::parseTextDefault(sales->body());
    const auto& submission = utils::JsonValue::getPath(message, "submitToSandvault")->asObject();
    EXPECT_EQ(submission.find("sha1")->asString(), std::string(40, 'a')) << "passed on as the action wrote it";
    EXPECT_EQ(submission.find("sha256")->asString(), "");
    EXPECT_EQ(submission.find("commandLine")->asString(), "tool.exe /x");
    EXPECT_TRUE(submission.find("fromRule")->asBool());
    EXPECT_EQ(submission.find("moduleId")->asInt(), 42);
    const std::string key = submission.find("submissionHashKey")->asString();
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;

    EXPECT_FALSE(poll("pc-lab", "{}")->isReplied()) << "one upload is enough";
}

TEST_F(AgentJobHandlersTest, SandboxSubmissionOfABadActionQueuesNothing)
{
    const std::string base = R"({"action":"submitToSandvault","sha256":"","commandLine":"c","fromRule":false,)"
                             R"("moduleId":1,)";
    try
    {
        run(base + R"("computerIds":[200],"sha1":null})");
        ADD_FAILURE() << "a null hash is not a string";
    }
    catch (const utils::JsonParserError& e)
    {
        EXPECT_NE(std::string(e.what()).find("The value can not be converted to string type"), std::string::npos);
    }
    EXPECT_THROW(run(base + R"("sha1":""})"), utils::JsonParserError) << "no computers";
    // The channel's all-computers id would turn the submission into a broadcast.
    EXPECT_EQ(run(base + R"("computerIds":[200,2147483647],"sha1":""})"),
              (remediations::RemediationResult{false, std::nullopt}));
    EXPECT_FALSE(poll("pc-lab", "{}")->isReplied());
}

TEST_F(AgentJobHandlersTest, AgentHandlersDoNothingWithoutAControlChannel)
{
    manager.setControlHandler(nullptr);
    for (const char* action : {R"({"action":"sync","computer":200})",
                               R"({"action":"killProcess","computerId":200,"processId":1,"sha1":"","sha256":""})",
                               R"({"action":"submitToSandvault","computerIds":[200],"sha1":"","sha256":"",)"
                               R"("commandLine":"","fromRule":false,"moduleId":1})",
                               R"({"action":"blockHash"})"})
        EXPECT_EQ(run(action), (remediations::RemediationResult{false, std::nullopt})) << action;
}

}  // namespace
