// The dashboard's grid queries over the test world, with alarms on pc-sales (Sales) and pc-lab (Lab).
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "tests/app/routing/FrontendRoutesFixture.h"

namespace
{

class FrontendDashboardRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendDashboardRoutes()
    {
        world.database.query("DELETE FROM alarms;"
                             "INSERT INTO alarms (id, created, client_id, rule_id, alarm_type, module_id, resolved) "
                             "VALUES (1, UTC_TIMESTAMP(), 100, 7, 1, 50, 0), (2, UTC_TIMESTAMP(), 100, 7, 1, 50, 1),"
                             " (3, UTC_TIMESTAMP(), 200, 8, 1, 60, 0)");
    }

    // One member of every row of a page, as text.
    std::vector<std::string> column(const std::string& path, const char* member, const char* user,
                                    const std::string& body = "")
    {
        const httptest::RawReply reply = send(body.empty() ? "GET" : "POST", path, body, user);
        EXPECT_EQ(reply.status(), 200) << path << " " << reply.body();
        std::vector<std::string> values;
        utils::JsonValuePtr root;
        try
        {
            root = utils::JsonValue::parseTextDefault(reply.body());
        }
        catch (const std::exception&)
        {
        }
        if (!root || !root->isObject() || !root->asObject().find("entities"))
        {
            std::string lines;
            for (const auto& [level, text] : world.database.log.lines())
                lines += text + "\n";
            ADD_FAILURE() << path << " " << reply.body() << "\n" << lines;
            return values;
        }
        for (const utils::JsonValuePtr& row : root->asObject().find("entities")->asArray().elements())
        {
            const utils::JsonValuePtr value = row->asObject().find(member);
            values.push_back(value ? utils::JsonValue::writeShared(value) : "missing");
        }
        return values;
    }
};

const std::vector<std::string> kDashboardPaths = {
    "/FRONTEND/DASHBOARD/ALARMS/RULES",     "/FRONTEND/DASHBOARD/ALARMS/ENDPOINT",
    "/FRONTEND/DASHBOARD/ALARMS/COUNTBY",   "/FRONTEND/DASHBOARD/MODULESCOUNT/BYSTATUS",
    "/FRONTEND/DASHBOARD/COMPUTERS/STATUS", "/FRONTEND/DASHBOARD/COMPUTERS/CONNECTION",
    "/FRONTEND/DASHBOARD/COMPUTERS/0",      "/FRONTEND/DASHBOARD/EXECUTABLES/0",
};

TEST_F(FrontendDashboardRoutes, EveryDashboardAnswersAndRefusesAGroupTheCallerMayNotSee)
{
    for (const std::string& path : kDashboardPaths)
    {
        const httptest::RawReply reply = send("GET", path);
        EXPECT_EQ(reply.status(), 200) << path << " " << reply.body();
        EXPECT_EQ(send("POST", path, R"({"groupId": 10})", webtest::bobUuid).status(), 403) << path;
        EXPECT_EQ(send("POST", path, R"({"groupId": "ten"})").status(), 400) << path;
        EXPECT_EQ(send("POST", path, R"({"groupId": 9999, "strictGroup": true})").status(), 404) << path;
    }
}

TEST_F(FrontendDashboardRoutes, AlarmAndComputerDashboardsCountOnlyWhatTheCallerSees)
{
    const std::string rules = R"({"frontendFields": ["ruleId", "alarmsCount", "unresolvedCount"]})";
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/ALARMS/RULES", "alarmsCount", webtest::aliceUuid, rules),
              (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/ALARMS/RULES", "ruleId", webtest::bobUuid, rules),
              (std::vector<std::string>{"8"}));

    const std::string endpoints = R"({"frontendFields": ["computerId", "alarmsCount"]})";
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/ALARMS/ENDPOINT", "computerId", webtest::aliceUuid, endpoints),
              (std::vector<std::string>{"100", "200"}));
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/ALARMS/ENDPOINT", "computerId", webtest::bobUuid, endpoints),
              (std::vector<std::string>{"200"}));
    // A subgroup narrows the dashboard to it.
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/ALARMS/ENDPOINT", "computerId", webtest::aliceUuid,
                     R"({"groupId": 20, "frontendFields": ["computerId"]})"),
              (std::vector<std::string>{"200"}));

    const std::string connections = R"({"frontendFields": ["total", "never"]})";
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/COMPUTERS/CONNECTION", "total", webtest::aliceUuid, connections),
              (std::vector<std::string>{"2"}));
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/COMPUTERS/CONNECTION", "total", webtest::bobUuid, connections),
              (std::vector<std::string>{"1"}));

    const std::string computers = R"({"frontendFields": ["id"]})";
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/COMPUTERS/0", "id", webtest::aliceUuid, computers),
              (std::vector<std::string>{"100", "200"}));
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/COMPUTERS/0", "id", webtest::bobUuid, computers),
              (std::vector<std::string>{"200"}));
}

TEST_F(FrontendDashboardRoutes, ATimestampInTheFilterTreePicksTheTimeBoundQuery)
{
    // Only the time-bound queries know the column "timestamp": a filter on it fails on the plain ones.
    world.database.query("UPDATE clients SET last_connected = UTC_TIMESTAMP() - INTERVAL 3 DAY WHERE client_id = 100;"
                         "UPDATE clients SET last_connected = UTC_TIMESTAMP() WHERE client_id = 200");
    const std::string dayAgo =
        world.database.query("SELECT DATE_FORMAT(UTC_TIMESTAMP() - INTERVAL 1 DAY, '%Y-%m-%d %H:%i:%s')");
    const std::string recent = R"({"frontendFields": ["id"], "localFilters": {"filterTree": {"timestamp": {"GE": ")" +
                               dayAgo.substr(0, dayAgo.size() - 1) + R"("}}}})";
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/COMPUTERS/0", "id", webtest::aliceUuid, recent),
              (std::vector<std::string>{"200"}));
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/EXECUTABLES/0", recent).status(), 200);

    // Other filters keep the plain query.
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/COMPUTERS/0", "id", webtest::aliceUuid,
                     R"({"frontendFields": ["id"], "localFilters": {"filterTree": {"id": {"EQ": 100}}}})"),
              (std::vector<std::string>{"100"}));
}

TEST_F(FrontendDashboardRoutes, TopExecutablesReadTheSelectedGroupsStatisticsAndInstancesWhatTheCallerSees)
{
    // Module 5 runs in Sales, module 6 in Lab; each group and the whole tree keep their own totals.
    world.database.query("INSERT INTO modules (moduleId) VALUES (5), (6);"
                         "INSERT INTO modules_statistics (module_id, group_id, first_registered, all_events) VALUES"
                         " (5, 1, UTC_TIMESTAMP(), 50), (6, 1, UTC_TIMESTAMP(), 30), (5, 10, UTC_TIMESTAMP(), 50),"
                         " (6, 20, UTC_TIMESTAMP(), 30), (5, 100, UTC_TIMESTAMP(), 50), (6, 200, UTC_TIMESTAMP(), 30)");
    const std::string fields = R"("frontendFields": ["id", "allEvents"])";

    EXPECT_EQ(column("/FRONTEND/DASHBOARD/TOP_EXECUTABLES/0", "id", webtest::aliceUuid, "{" + fields + "}"),
              (std::vector<std::string>{"5", "6"}));
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/TOP_EXECUTABLES/0", "id", webtest::aliceUuid,
                     R"({"groupId": 20, "refresh": true, )" + fields + "}"),
              (std::vector<std::string>{"6"}));
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/TOP_EXECUTABLES/0", R"({"groupId": 10})", webtest::bobUuid).status(),
              403);
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/TOP_EXECUTABLES/0", R"({"refresh": "yes"})").status(), 400);

    // Per group and computer: what the caller may see below the selection, and no refusal for a group it may
    // not see. Rows of equal events come in no fixed order.
    const std::string instances = R"({"frontendFields": ["id", "computerId"]})";
    const auto sorted = [](std::vector<std::string> values) {
        std::sort(values.begin(), values.end());
        return values;
    };
    EXPECT_EQ(
        sorted(column("/FRONTEND/DASHBOARD/TOP_EXECUTABLE_INSTANCES/0", "computerId", webtest::aliceUuid, instances)),
        (std::vector<std::string>{"1", "1", "10", "100", "20", "200"}));
    EXPECT_EQ(
        sorted(column("/FRONTEND/DASHBOARD/TOP_EXECUTABLE_INSTANCES/0", "computerId", webtest::bobUuid, instances)),
        (std::vector<std::string>{"20", "200"}));
    EXPECT_EQ(column("/FRONTEND/DASHBOARD/TOP_EXECUTABLE_INSTANCES/0", "computerId", webtest::bobUuid,
                     R"({"groupId": 10, "frontendFields": ["computerId"]})"),
              std::vector<std::string>{});
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/TOP_EXECUTABLE_INSTANCES/0", R"({"refresh": 1})").status(), 400);
}

}  // namespace
