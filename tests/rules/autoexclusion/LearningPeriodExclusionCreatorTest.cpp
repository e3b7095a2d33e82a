#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <memory>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/utils/SystemTimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "db/access/IAutoExclusionsData.h"
#include "db/access/IConfigurationData.h"
#include "db/groups/IGroupsRoot.h"
#include "db/manager/DbPurgeListener.h"
#include "rules/alarms/FloodPreventionHandler.h"
#include "rules/autoexclusion/LearningPeriodExclusionCreator.h"
#include "rules/autoexclusion/LearningPeriodExclusionCreatorFactory.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "support/FakeTreeNode.h"
#include "support/NullNotificationHandler.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

namespace
{

class CountingChangeHandler : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override
    {
        ++changes;
        return true;
    }
    int changes = 0;
};

class RecordingNotifications : public vqtest::NullNotificationHandler
{
public:
    void onAutomaticExclusionCreated(int exclusionId, int ruleFamilyId, int, const std::string& text) override
    {
        created.push_back({exclusionId, ruleFamilyId});
        texts.push_back(text);
    }
    da::NotificationState getAutomaticExclusionNotificationState(int, int) override
    {
        return da::NotificationState::unknown;
    }
    std::vector<std::pair<int, int>> created;
    std::vector<std::string> texts;
};

class RootOnly : public groups::IGroupsRoot
{
public:
    groups::INodePtr getRoot() override { return root; }
    groups::INodePtr root = std::make_shared<vqtest::FakeTreeNode>(1, da::NodeInfo(u"All", {}));
};

// What the creator reads and leaves in a MariaDB database with the shipped schema: the stored rule, the
// exclusion names already taken, the learning-mode computers and rows.
class LearningPeriodTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { data = std::make_unique<vqtest::ShippedDataAccess>("learning"); }
    static void TearDownTestSuite() { data.reset(); }

    void SetUp() override
    {
        q("DELETE FROM rules; DELETE FROM exclusions; DELETE FROM exclusions_to_rule; DELETE FROM object_targets;"
          "DELETE FROM alarms; DELETE FROM processes; DELETE FROM modules; DELETE FROM modules_file;"
          "DELETE FROM modules_directory; DELETE FROM processes_command_lines; DELETE FROM learning_mode_computers;"
          "DELETE FROM config WHERE name LIKE 'learningMode%';"
          "INSERT INTO rules (id, family_id, guid, name, xml, enabled) VALUES"
          " (5, 5, UNHEX('0123456789ABCDEF0123456789ABCDEF'), 'Backup copies files', "
          "'<rule><definition><operations><operation type=\"WriteFile\"/>"
          "</operations></definition></rule>', 1),"
          " (6, 6, NULL, 'Backup starts', '<rule><definition><process/></definition></rule>', 1),"
          " (7, 7, NULL, 'Rare', '<rule/>', 1);"
          "INSERT INTO modules (moduleId, sha1, sha256, processSignerName, processSignType) VALUES"
          " (1, NULL, NULL, 'Maker & Co', 90), (2, NULL, NULL, 'Other', 90);"
          "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'backup.exe'), (2, 'tool.exe');"
          "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'c:\\\\tools');"
          "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
          " (1, UNHEX(REPEAT('01', 32)), 'BACKUP.EXE  /daily');"
          "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId, fileId, dirId,"
          " cmdLineId, integrityLevel, p_last_used) VALUES"
          " (101, 300, 1, 10, '2024-05-03 10:00:00', 0, 1, 1, 1, 3, '2024-05-03'),"
          " (102, 301, 2, 10, '2024-05-03 10:00:00', 0, 2, 1, 1, 3, '2024-05-03')");
        // Rules 5 and 6: ten alarms each of the same program in the period; rule 7: alarms of ten programs.
        std::string alarms = "INSERT INTO alarms (id, created, rule_id, client_id, alarm_time, process_id,"
                             " target_process_id, module_id, event_id) VALUES ";
        for (int i = 1; i <= 30; ++i)
        {
            const int rule = i <= 10 ? 5 : i <= 20 ? 6 : 7;
            const int process = rule == 7 && i % 2 ? 102 : 101;
            alarms += fmt::format("{}({}, '2024-05-03 10:00:00', {}, 10, '2024-05-03 10:{:02}:00', {}, -1, 0, 0)",
                                  i == 1 ? "" : ",", i, rule, i, process);
        }
        // An alarm after the period does not count.
        alarms += ",(31, '2024-05-09 10:00:00', 5, 10, '2024-05-09 10:00:00', 102, -1, 0, 0)";
        q(alarms);
        setPeriod("2024-05-01 00:00:00", "2024-05-08 00:00:00.000");
    }

    void setPeriod(const std::string& start, const std::string& end)
    {
        auto access = data->create();
        access.area<da::IConfigurationData>()->setConfigValue("learningModeStart", start);
        access.area<da::IConfigurationData>()->setConfigValue("learningModeEnd", end);
    }

    std::shared_ptr<rules::ILearningPeriodExclusionCreator> make(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        flood = rules::createFloodPreventionHandler(log, *configuration, da::supplyDataArea<da::IAlarmFloodData>(*data),
                                                    systemTime);
        return rules::createLearningPeriodExclusionCreator(
            log, *configuration, *flood, notifications, changes,
            da::supplyDataAreas<da::IConfigurationData, da::IAutoExclusionsData, da::IAlarmLookupsData,
                                da::IAlarmExclusionPropertiesData, da::IRulesEditingData, da::INotificationsData>(
                *data),
            groups, nullptr, systemTime);
    }

    // The first cell of the answer, without its line end.
    static std::string q(const std::string& sql)
    {
        std::string answer = data->query(sql);
        while (!answer.empty() && answer.back() == '\n')
            answer.pop_back();
        return answer;
    }

    std::string config(const std::string& name)
    {
        return q(fmt::format("SELECT value FROM config WHERE name = '{}'", name));
    }

    static inline std::unique_ptr<vqtest::ShippedDataAccess> data;
    vqtest::TempDir dir{"vq-learning"};
    vqtest::RecordingReporter log{Debug};
    utils::SystemTimeSource systemTime;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<rules::FloodPreventionHandler> flood;
    RecordingNotifications notifications;
    CountingChangeHandler changes;
    RootOnly groups;
};

TEST_F(LearningPeriodTest, ATakenNameGetsTheNextNumberInTheRecordAndItsBody)
{
    q("INSERT INTO exclusions (name, xml, state) VALUES ('Auto exclusion for rule: Backup copies files', "
      "'<rule/>', 0), ('Auto exclusion for rule: Backup copies files (2)', '<rule/>', 0),"
      " ('Auto exclusion for rule: Backup copies files (9)', '<rule/>', 1)");
    auto creator = make("[AutoexclusionStrategiesLM]\n1=processname\n");
    EXPECT_TRUE(creator->run(false));
    EXPECT_EQ(q("SELECT name FROM exclusions WHERE xml <> '<rule/>' AND name LIKE '%Backup%'"),
              "Auto exclusion for rule: Backup copies files (3)");
    EXPECT_EQ(q("SELECT COUNT(*) FROM exclusions WHERE xml LIKE "
                "'%<name>Auto exclusion for rule: Backup copies files (3)</name>%'"),
              "1");
}

TEST_F(LearningPeriodTest, AfterTheMigrationLearningModeIsOffAndItsRowsGo)
{
    data->create().area<da::IAutoExclusionsData>()->storeLearningModeComputers({3, 5});
    EXPECT_EQ(q("SELECT GROUP_CONCAT(group_id ORDER BY group_id) FROM learning_mode_computers"), "3,5");
    auto creator = make("[Server]\nEdrDataMigrated=1\n");
    EXPECT_FALSE(creator->isEnabled());
    EXPECT_FALSE(creator->purgeListener());
    EXPECT_FALSE(creator->run(true));
    EXPECT_TRUE(log.contains("Learning Mode is disabled after Rules and Exclusions migration."));
    EXPECT_EQ(q("SELECT COUNT(*) FROM learning_mode_computers"), "0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM config WHERE name LIKE 'learningMode%'"), "0");
}

}  // namespace
