#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agents/remediations/RemediationsManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "tests/agents/remediations/FakeConsoleTasks.h"
#include "tests/agents/remediations/RemediationServices.h"
#include "tests/agents/remediations/RemediationsFixture.h"
#include "web/auth/AccessRights.h"

namespace
{

using remediations::ConsoleTask;
using remediations::RemediationResult;

class MendrixTaskRemediationHandlerTest : public remediationstest::RemediationsFixture
{
protected:
    remediations::IRemediationHandler& handler(const std::string& action)
    {
        return *manager.findHandler(utils::JsonValue::parseTextDefault(R"({"action":")" + action + R"("})"));
    }

    RemediationResult run(const std::string& action, const std::optional<remediations::RemediationCaller>& caller = {})
    {
        const utils::JsonValuePtr json = utils::JsonValue::parseTextDefault(action);
        return manager.findHandler(json)->remediate(json, nullptr, caller);
    }

    remediationstest::FakeConsoleTasks console;
    remediations::RemediationsManager manager{remediationstest::servicesOf(log, data, groups, &console, nullptr)};
};

TEST_F(MendrixTaskRemediationHandlerTest, EachActionIsItsConsoleTaskWithItsKindAndRights)
{
    struct Case
    {
        const char* action;
        ConsoleTask task;
        int kind;
        std::uint64_t writeRight;
    };
    const std::vector<Case> cases = {
        {"logOutUser", ConsoleTask::LogOutUser, 11, 0x2049},
        {"integrate", ConsoleTask::Reintegrate, 9, 0x2044},
        {"isolate", ConsoleTask::Isolate, 8, 0x2043},
        {"probeloglog", ConsoleTask::ProbelogLog, 7, 0x2008},
        {"scan", ConsoleTask::Scan, 6, 0x2002},
        {"shutdown", ConsoleTask::Shutdown, 4, 0x2035},
        {"reboot", ConsoleTask::Reboot, 3, 0x2035},
    };
    for (const Case& c : cases)
    {
        remediations::IRemediationHandler& h = handler(c.action);
        EXPECT_EQ(h.kind(), c.kind) << c.action;
        const std::vector<taliso::AccessRight> rights(h.requiredAccessRights().begin(), h.requiredAccessRights().end());
        EXPECT_EQ(rights, (std::vector<taliso::AccessRight>{
                              {web::consoleRightId(0x7004, 0x0), taliso::AccessType::Use},
                              {web::consoleRightId(0x7004, c.writeRight), taliso::AccessType::Write}}))
            << c.action;
        const std::string action = std::string(R"({"action":")") + c.action + R"(","computer":200})";
        EXPECT_EQ(h.targetComputers(utils::JsonValue::parseTextDefault(action)), std::vector<int>{200});

        console.tasks.clear();
        EXPECT_TRUE(run(action).first) << c.action;
        ASSERT_EQ(console.tasks.size(), 1u) << c.action;
        EXPECT_EQ(console.tasks[0].task, c.task) << c.action;
    }
}

TEST_F(MendrixTaskRemediationHandlerTest, RebootCreatesADayLongTaskAndAnswersItsUuidEvenWhenTheWakeUpFails)
{
    console.wakeUpError = "no route to the computer";
    const remediations::RemediationCaller caller{"alice", remediationstest::kTaskUuid, 1033};
    const auto before = std::chrono::system_clock::now();
    const RemediationResult result = run(R"({"action":"reboot","computer":200})", caller);
    EXPECT_EQ(result, (RemediationResult{true, R"({"taskUuid":")" + utils::toUuidString(remediationstest::kTaskUuid) +
                                                   R"("})"}));
    ASSERT_EQ(console.tasks.size(), 1u);
    EXPECT_EQ(console.tasks[0].computer, remediationstest::kLabPcUuid);
    EXPECT_GE(console.tasks[0].validUntil, before + std::chrono::hours(24));
    EXPECT_LE(console.tasks[0].validUntil, std::chrono::system_clock::now() + std::chrono::hours(24));
    ASSERT_TRUE(console.tasks[0].caller);
    EXPECT_EQ(console.tasks[0].caller->account, "alice");
    EXPECT_EQ(console.wakeUps, std::vector<boost::uuids::uuid>{remediationstest::kLabPcUuid});
}

TEST_F(MendrixTaskRemediationHandlerTest, FailuresAnswerTheirMessage)
{
    struct Case
    {
        const char* action;
        std::optional<std::string> consoleError;
        std::string message;
    };
    const std::string labPc = "pc-lab:" + utils::toUuidString(remediationstest::kLabPcUuid);
    const std::vector<Case> cases = {
        {R"({"action":"logOutUser","computer":100})", std::nullopt,
         "Machine pc-sales cannot be Log out user, it is not managed by Korvan Orvel."},
        {R"({"action":"isolate","computer":200})", "access denied",
         "Machine " + labPc + " cannot be isolated from the network, access denied."},
        {R"({"action":"scan"})", std::nullopt, "Not valid remediation request"},
        {R"({"action":"scan","computer":"200"})", std::nullopt, "Not valid remediation request"},
        {R"({"action":"scan","computer":999})", std::nullopt, "Unknown machine id"},
        {R"({"action":"scan","computer":20})", std::nullopt, "Unknown machine id"},
    };
    for (const Case& c : cases)
    {
        console.taskError = c.consoleError;
        EXPECT_EQ(run(c.action), (RemediationResult{false, R"({"message":")" + c.message + R"("})"})) << c.action;
        EXPECT_TRUE(log.contains(c.message)) << c.action;
    }
    EXPECT_TRUE(handler("scan").targetComputers(utils::JsonValue::parseTextDefault(R"({"action":"scan"})")).empty());
}

TEST_F(MendrixTaskRemediationHandlerTest, WithoutAConsoleNothingIsRead)
{
    remediations::RemediationsManager alone{remediationstest::servicesOf(log, data, groups, nullptr, nullptr)};
    const utils::JsonValuePtr action = utils::JsonValue::parseTextDefault(R"({"action":"shutdown"})");
    EXPECT_EQ(alone.findHandler(action)->remediate(action, nullptr, std::nullopt),
              (RemediationResult{false, R"({"message":"Korvan Orvel Server api not initialized"})"}));
}

}  // namespace
