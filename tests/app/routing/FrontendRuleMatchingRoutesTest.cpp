// Creating rule matching tasks as the console does: over 127.0.0.1 through the login gate, on a real MariaDB
// holding events stored by the real writer, with the users' task manager running the real task, whose state
// the console then polls.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/routing/StoredEventsSource.h"
#include "app/routing/UsersTasksControl.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "events/reporters/IAlarmReporter.h"
#include "support/Eventually.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingTelemetry.h"
#include "support/UsersTaskData.h"
#include "support/WriterSyntheticUpload.h"
#include "tasks/background/RuleMatchingTaskFactory.h"
#include "tasks/background/UsersTasksManager.h"
#include "tasks/groups/IGroupsCacheRead.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/app/routing/StoredUploadWriter.h"
#include "web/auth/AccessRights.h"

namespace frontend_rule_matching_routes_test
{

constexpr int kSales = 10;
constexpr int kLab = 20;
constexpr int kSalesPc = 100;
constexpr int kLabPc = 200;
constexpr int kFamily = 7;

class TreeCache : public groups::IGroupsCacheRead
{
public:
    explicit TreeCache(groups::IGroupsManager& tree) : m_tree(tree) {}
    groups::INodePtr findByKey(const da::NodeInfo&) const override { return nullptr; }
    groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) const override { return m_tree.findByUuid(uuid); }
    groups::INodePtr findById(int id) const override { return m_tree.findById(id); }
    std::vector<groups::INodePtr> findAllByName(const std::u16string&) const override { return {}; }
    groups::INodePtr findCompanyGroupByTenant(const da::NodeUuid&) const override { return nullptr; }

private:
    groups::IGroupsManager& m_tree;
};

class QuietAlarmReporter : public events::IAlarmReporter
{
public:
    void report(const da::AlarmReportingInfo&) override {}
};

std::string ruleXml()
{
    return "<rule><description><name>reads</name><category>Test</category></description><actions><action "
           "name=\"TriggerDetection\"/></actions><definition><process><condition component=\"ProcessInfo\" "
           "property=\"CommandLine\" condition=\"contains\" value=\"--instance 3\"/></process><operations><operation "
           "type=\"ReadFile\"><condition component=\"FileItem\" property=\"FileName\" condition=\"contains\" "
           "value=\"log\"/></operation></operations></definition></rule>";
}

class FrontendRuleMatchingRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendRuleMatchingRoutes()
    {
        // The family's first version is outdated; its current one is the rule the task must evaluate.
        world.database.query(fmt::format("INSERT INTO rules (id, family_id, name, xml, valid) VALUES (6, {0}, 'old', "
                                         "'{1}', 0), ({0}, {0}, 'reads', '{1}', 1)",
                                         kFamily, ruleXml()));
        for (const int computer : {kSalesPc, kLabPc})
        {
            vqtest::WriterSyntheticUpload upload;
            for (auto& event : vqtest::makeWriterMixedEvents(computer == kLabPc ? "lab" : "sales", 500))
                upload.events.push_back({"mixed", std::move(event), false});
            uploads.write(computer, upload);
        }

        manager = std::make_unique<tasks::UsersTasksManager>(vqtest::usersTasksData(world.database), world.database.log,
                                                             world.configuration, 10);
        manager->registerTaskFactory(
            da::RuleMatchingTaskInfo::type,
            std::make_unique<tasks::RuleMatchingTaskFactory>(
                vqtest::ruleMatchingTaskData(world.database),
                tasks::RuleMatchingServices{world.configuration, moduleInfo, world.tree, telemetry,
                                            world.database.statementsHandler(), cache, reporter, storedEvents,
                                            utils::defaultTimeSource()}));
        control = std::make_unique<application::UsersTasksControl>(*manager);
        web::FrontendConsoleServices services = baseServices();
        services.usersTasks = control.get();
        rebind(services);
        const taliso::AccessRight manageTasks{web::rights::createManageTasks, taliso::AccessType::Write};
        world.rights.users[world.alice].groupsOfRight[manageTasks] = world.rights.users[world.alice].visibleGroups;
        world.rights.users[world.bob].groupsOfRight[manageTasks] = {utils::parseUuid(gridcaptest::kLabUuid)};
    }

    ~FrontendRuleMatchingRoutes() override { manager.reset(); }

    std::string value(const std::string& sql)
    {
        std::string text = world.database.query(sql);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    std::string taskCount() { return value("SELECT COUNT(*) FROM background_tasks"); }

    frontendtest::StoredUploadWriter uploads{world.database};
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::RecordingTelemetry telemetry;
    TreeCache cache{world.tree};
    QuietAlarmReporter reporter;
    application::StoredEventsSource storedEvents{world.database.log, world.database.connections(),
                                                 world.database.statementsHandler(), &world.configuration, &moduleInfo};
    std::unique_ptr<tasks::UsersTasksManager> manager;
    std::unique_ptr<application::UsersTasksControl> control;
};

TEST_F(FrontendRuleMatchingRoutes, ATaskCreatedFromTheFormRunsToItsEndAsTheConsolePollsIt)
{
    const auto reply = send("POST", "/FRONTEND/RULEMATCHINGTASK",
                            fmt::format(R"({{"name": "  lab sweep ", "comment": " why ", "groupId": {}, )"
                                        R"("ruleFamilies": [{}], "fromDate": "2020-01-01 00:00:00", )"
                                        R"("toDate": "2040-01-01T00:00:00", "globalAlarms": true, "maxAlarms": 50}})",
                                        kLab, kFamily));
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const std::string id = value("SELECT id FROM background_tasks WHERE name = 'lab sweep'");
    ASSERT_FALSE(id.empty());

    // The console polls the task until it is done.
    utils::JsonValuePtr task;
    EXPECT_TRUE(vqtest::eventually([&] {
        const auto polled = send("GET", "/FRONTEND/BACKGROUNDTASK/" + id);
        if (polled.status() != 200)
            return false;
        task = utils::JsonValue::parseTextDefault(polled.body());
        return task && utils::JsonObject::get(task, "state")->asInt() == 3;
    }));
    ASSERT_TRUE(task);
    EXPECT_EQ(utils::JsonObject::get(task, "type")->asInt(), 1);
    EXPECT_EQ(utils::JsonObject::get(task, "progress")->asInt(), 100);

    // One alarm, on the computer of the group, of the family's current rule; the rest as the form says.
    EXPECT_EQ(value("SELECT client_id, rule_id FROM alarms WHERE origin = " + id),
              fmt::format("{}\t{}", kLabPc, kFamily));
    EXPECT_EQ(value("SELECT group_id, max_alarms, global_alarms, alarms_raised, from_date, to_date FROM "
                    "background_tasks WHERE id = " +
                    id),
              fmt::format("{}\t50\t1\t1\t2020-01-01 00:00:00\t2040-01-01 00:00:00", kLab));
    EXPECT_EQ(value("SELECT GROUP_CONCAT(rule_id) FROM background_task_rules WHERE task_id = " + id),
              std::to_string(kFamily));
    // The creation is in the task's action history.
    EXPECT_EQ(
        value("SELECT COUNT(*) FROM action_history WHERE object_type = 7 AND operation = 1 AND object_id = " + id),
        "1");
}

TEST_F(FrontendRuleMatchingRoutes, TheGroupMustBeOneWhoseComputersTheCallerSees)
{
    const std::string form = R"({"name": "n", "ruleFamilies": [7], "paused": true, "groupId": )";
    EXPECT_EQ(
        send("POST", "/FRONTEND/RULEMATCHINGTASK", form + std::to_string(kSales) + "}", webtest::bobUuid).status(),
        403);
    EXPECT_EQ(
        send("POST", "/FRONTEND/RULEMATCHINGTASK", form + std::to_string(kSalesPc) + "}", webtest::bobUuid).status(),
        403);
    EXPECT_EQ(taskCount(), "0");
    // The whole tree by default: bob does not see all of it.
    EXPECT_EQ(
        send("POST", "/FRONTEND/RULEMATCHINGTASK", R"({"name": "n", "ruleFamilies": [7]})", webtest::bobUuid).status(),
        403);
    EXPECT_EQ(send("POST", "/FRONTEND/RULEMATCHINGTASK", form + std::to_string(kLab) + "}", webtest::bobUuid).status(),
              200);
    EXPECT_EQ(
        send("POST", "/FRONTEND/RULEMATCHINGTASK", form + std::to_string(kLabPc) + "}", webtest::bobUuid).status(),
        200);
    // Created paused: stored and not started.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(state) FROM background_tasks"), "2,2");
}

TEST_F(FrontendRuleMatchingRoutes, AFormTheServerCannotTakeIsAnswered400AndStoresNothing)
{
    struct Case
    {
        const char* name;
        std::string body;
    };
    const std::vector<Case> cases{
        {"no JSON", "not json"},
        {"no name", R"({"ruleFamilies": [7]})"},
        {"a name of another kind", R"({"name": 5, "ruleFamilies": [7]})"},
        {"blanks for a name", R"({"name": "   ", "ruleFamilies": [7]})"},
        {"no rules", R"({"name": "n", "ruleFamilies": []})"},
        {"a family without rules", R"({"name": "n", "ruleFamilies": [77]})"},
        {"a family that is no number", R"({"name": "n", "ruleFamilies": ["7"]})"},
        {"no date", R"({"name": "n", "ruleFamilies": [7], "fromDate": "yesterday"})"},
        {"an unknown group", R"({"name": "n", "ruleFamilies": [7], "groupId": 999})"},
        {"a group beyond 32 bits", R"({"name": "n", "ruleFamilies": [7], "groupId": 4294967297})"},
        {"a negative limit", R"({"name": "n", "ruleFamilies": [7], "maxAlarms": -1})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send("POST", "/FRONTEND/RULEMATCHINGTASK", c.body).status(), 400) << c.name;
    EXPECT_EQ(taskCount(), "0");
}

TEST_F(FrontendRuleMatchingRoutes, WithoutDatesTheWindowRunsFromTheOldestKeptDayToADayAfterCreation)
{
    const auto reply = send("POST", "/FRONTEND/RULEMATCHINGTASK",
                            R"({"name": "defaults", "ruleFamilies": [7], "paused": true, "groupId": "20",)"
                            R"( "createdDate": "2026-03-10 15:30:00"})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // A group given as text is ignored: the whole tree; the default limit of 100.
    EXPECT_EQ(value("SELECT state, group_id, max_alarms, CAST(created AS DATETIME), from_date, to_date FROM "
                    "background_tasks"),
              "2\t1\t100\t2026-03-10 15:30:00\t2026-02-07 00:00:00\t2026-03-11 15:30:00");
}

}  // namespace frontend_rule_matching_routes_test
