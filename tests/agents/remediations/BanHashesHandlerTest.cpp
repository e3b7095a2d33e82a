#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "agents/remediations/BanHashesHandler.h"
#include "agents/remediations/RemediationsManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "tests/agents/remediations/RemediationServices.h"
#include "tests/agents/remediations/RemediationsFixture.h"

namespace
{

constexpr int kBlockTargets = 8;

// Module 300 is blocked with cleaning for the group Lab, module 301 for pc-sales alone, both at ban version
// 4; module 302 is known and not blocked yet.
class BanHashesHandlerTest : public remediationstest::RemediationsFixture
{
protected:
    BanHashesHandlerTest()
    {
        data.bans->change(4, {300, std::string(40, '3'), std::string(64, '4'), true, true, {}});
        data.targets->targets[{kBlockTargets, 300}] = {20};
        data.bans->change(4, {301, std::string(40, '5'), "", true, true, {}});
        data.targets->targets[{kBlockTargets, 301}] = {100};
        databaseId = "5e9b7d64-this-database";
        version = 4;
        manager.setControlHandler(&channel);
        drain();
    }

    std::string status(const std::string& agentDatabaseId, std::int64_t agentVersion)
    {
        return fmt::format(R"({{"ping":{{"major":4,"minor":2,"build":100}},"databaseId":"{}","banHashVersion":{}}})",
                           agentDatabaseId, agentVersion);
    }

    remediations::RemediationsManager manager{remediationstest::servicesOf(log, data, groups, nullptr, &statusWriter)};
    std::string databaseId;
    std::int32_t version = 0;
};

struct SentHash
{
    std::int64_t id;
    std::string sha1;
    bool blocked;
    bool shouldClean;
    bool operator==(const SentHash&) const = default;
};

std::vector<SentHash> hashesOf(const utils::JsonValuePtr& reply)
{
    std::vector<SentHash> result;
    for (const auto& entry : utils::JsonValue::getPath(reply, "banHashes.hashes")->asArray().elements())
        result.push_back({entry->asObject().find("id")->asInt(), entry->asObject().find("sha1")->asString(),
                          entry->asObject().find("blocked")->asBool(),
                          entry->asObject().find("shouldClean")->asBool()});
    return result;
}

TEST_F(BanHashesHandlerTest, AgentOfAnotherDatabaseGetsEveryBanMarkedForItsOwnTargets)
{
    const auto lab = poll("pc-lab", status("another-database", version));
    ASSERT_EQ(lab->status(), 200);
    const utils::JsonValuePtr reply = utils::JsonValue::parseTextDefault(lab->body());
    // The Lab ban applies to pc-lab through its group; pc-sales' own ban does not, so neither blocks nor
    // cleans there whatever the database says.
    EXPECT_EQ(hashesOf(reply), (std::vector<SentHash>{{300, std::string(40, '3'), true, true},
                                                      {301, std::string(40, '5'), false, false}}));
    EXPECT_EQ(utils::JsonValue::getPath(reply, "banHashes.databaseId")->asString(), databaseId);
    EXPECT_EQ(utils::JsonValue::getPath(reply, "banHashes.banHashVersion")->asInt(), version);
    EXPECT_EQ(utils::JsonValue::getPath(reply, "banHashes.hashes")
                  ->asArray()
                  .elements()[0]
                  ->asObject()
                  .find("sha256")
                  ->asString(),
              std::string(64, '4'));
    EXPECT_TRUE(log.contains("reported DB version another-database which is different than the current"));

    const auto sales = poll("pc-sales", status("", 0));
    ASSERT_EQ(sales->status(), 200);
    EXPECT_EQ(
        hashesOf(utils::JsonValue::parseTextDefault(sales->body())),
        (std::vector<SentHash>{{300, std::string(40, '3'), false, false}, {301, std::string(40, '5'), true, true}}));
    // Both lag the whole list behind: another database counts as version 0.
    EXPECT_EQ(statusWriter.banDeltas, (std::vector<std::pair<int, std::int64_t>>{{200, -version}, {100, -version}}));
}

TEST_F(BanHashesHandlerTest, UpToDateOrAheadAgentsGetNothingFromThisJob)
{
    const auto current = poll("pc-lab", status(databaseId, version));
    EXPECT_FALSE(current->isReplied()) << "the poll waits for other work";
    const auto ahead = poll("pc-sales", status(databaseId, version + 5));
    EXPECT_FALSE(ahead->isReplied());
    EXPECT_TRUE(log.contains(fmt::format("reported banhash version {} which is greater than the one stored in the "
                                         "database {}.",
                                         version + 5, version)));
    EXPECT_EQ(statusWriter.banDeltas, (std::vector<std::pair<int, std::int64_t>>{{200, 0}, {100, 5}}));
}

TEST_F(BanHashesHandlerTest, AWaitingAgentReceivesANewBanOnceItIsDispatched)
{
    const auto waiting = poll("pc-lab", status(databaseId, version));
    ASSERT_FALSE(waiting->isReplied());

    data.bans->change(version + 1, {302, std::string(40, '6'), "", true, false, {}});
    data.targets->targets[{kBlockTargets, 302}] = {1};
    const auto [status, message] = manager.dispatchBlockHash(nullptr);
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(message);
    drain();

    ASSERT_EQ(waiting->status(), 200);
    const utils::JsonValuePtr reply = utils::JsonValue::parseTextDefault(waiting->body());
    // Only what changed after the agent's version, blocked through the root group.
    EXPECT_EQ(hashesOf(reply), (std::vector<SentHash>{{302, std::string(40, '6'), true, false}}));
    EXPECT_EQ(utils::JsonValue::getPath(reply, "banHashes.banHashVersion")->asInt(), version + 1);
}

TEST_F(BanHashesHandlerTest, StatusBodiesTheJobCannotUse)
{
    struct Case
    {
        const char* what;
        std::string body;
        int status;  // 0: the job steps aside and the poll keeps waiting
    };
    const std::vector<Case> cases = {
        // Agents without ban-list support report neither member and must still get their other jobs.
        {"no ban members", R"({"ping":{"major":4,"minor":2,"build":100}})", 0},
        {"no version", R"({"databaseId":"x"})", 0},
        {"no database id", R"({"banHashVersion":3})", 0},
        {"database id not a string", R"({"databaseId":7,"banHashVersion":3})", 400},
        {"version not a number", R"({"databaseId":"x","banHashVersion":"three"})", 400},
        {"not JSON", "ping", 400},
    };
    for (const Case& c : cases)
    {
        const auto connection = poll("pc-lab", c.body);
        EXPECT_EQ(connection->status(), c.status) << c.what;
    }
    EXPECT_TRUE(log.contains("remediate: an invalid JSON"));
}

TEST_F(BanHashesHandlerTest, ADatabaseFailureAnswersThePollWith500)
{
    data.targets->script.refuse("getTargetsForObject");
    const auto connection = poll("pc-lab", status("another-database", 0));
    EXPECT_EQ(connection->status(), 500) << "an unanswered poll would hang until its time-out";
}

TEST_F(BanHashesHandlerTest, WithoutAControlChannelNothingRuns)
{
    remediations::RemediationsManager detached{remediationstest::servicesOf(log, data, groups, nullptr, &statusWriter)};
    const auto [status, message] = detached.dispatchBlockHash(nullptr);
    EXPECT_EQ(status, 400);
    EXPECT_FALSE(message);
}

}  // namespace
