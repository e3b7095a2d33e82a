#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/access/ChangedRuleEngineData.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/Exclusion.h"
#include "db/access/IPurgeData.h"
#include "db/access/IRulesVersionsData.h"
#include "db/access/IStoredRulesData.h"
#include "support/ShippedDataAccess.h"
#include "tests/web/serialization/DomainWriterSamples.h"
#include "web/serialization/AgentChangeListWriters.h"
#include "web/serialization/RuleWriters.h"
#include "web/serialization/TaskWriters.h"

namespace domain_writers_test
{

// Records read from stored rows through the shipped data access, then written.
class DomainStoredRecordsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { database = std::make_unique<vqtest::ShippedDataAccess>("vq_domain_writers"); }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        database->query("DELETE FROM rules; DELETE FROM exclusions; DELETE FROM exclusions_to_rule;"
                        "DELETE FROM diagnostic_tasks; DELETE FROM purge_stats;");
    }

    static std::unique_ptr<vqtest::ShippedDataAccess> database;
};

std::unique_ptr<vqtest::ShippedDataAccess> DomainStoredRecordsTest::database;

TEST_F(DomainStoredRecordsTest, AStoredExclusionWithItsLinkedRules)
{
    database->query("INSERT INTO rules (id, family_id, name, category, xml, severity_score, status) VALUES "
                    "(5, 5, 'Low', 'A', '', 20, 0), (6, 4, 'High \"one\"', 'B', '', 90, 0)");
    database->query("INSERT INTO exclusions (id, guid, name, comment, xml, enabled, state, modified_at, category) "
                    "VALUES (3, UNHEX('0FA1B2C3D4E54F608A7B9C0D1E2F3A4B'), 'Tools', 'for the build', '<rule/>', 0, "
                    "0, '2024-05-06 07:08:09', 'Build')");
    database->query("INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (3, 5), (3, 4)");
    const std::optional<da::StoredExclusion> stored = database->create().area<da::IStoredRulesData>()->getExclusion(3);
    ASSERT_TRUE(stored);
    da::Exclusion exclusion = stored->exclusion;
    exclusion.definition.simpleDefinition.process.fileNames = {"make.exe"};
    exclusion.definition.simpleDefinition.operations = {1, 45};
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeExclusion(s, exclusion); }),
              goldenText("stored_exclusion"));
}

TEST_F(DomainStoredRecordsTest, RulesChangedSinceARevisionAsAgentsReceiveThem)
{
    database->query("INSERT INTO rules (id, family_id, xml, enabled, status, flags, users_actions, revision) VALUES "
                    "(11, 10, '<new/>', 1, 0, 4, 3, 7), (20, 20, '<gone/>', 1, 2, 0, NULL, 8)");
    database->query("INSERT INTO diagnostic_tasks (id, rule_id, is_active, created, last_update) VALUES "
                    "(5, 11, 1, NOW(), NOW())");
    const da::ChangedRuleEngineData<da::ChangedRule> changed =
        database->create().area<da::IRulesVersionsData>()->getRulesListChangedSinceVersion(5);
    const auto text = compactJson([&](utils::ISerializer& s) {
        s.beginObject();
        s.writeName("lastVersion");
        s.writeNumber(changed.lastVersion);
        s.writeName("changed");
        s.beginArray();
        for (const auto& rule : changed.changed)
        {
            s.nextElement();
            web::serializeChangedRule(s, rule);
        }
        s.endArray();
        s.endObject();
    });
    EXPECT_EQ(text, goldenText("changed_rules"));
}

TEST_F(DomainStoredRecordsTest, PurgeRunsWithAndWithoutTheirEnd)
{
    database->query("INSERT INTO purge_stats (purge_id, start_time, end_time, status, status_time, status_text) "
                    "VALUES (1, '2024-01-02 03:04:05', '2024-01-02 03:10:00', 0, '2024-01-02 03:10:00', 'done'), "
                    "(2, '2024-01-03 03:04:05', NULL, 1, '2024-01-03 03:04:05', 'running \"now\"')");
    const auto access = database->create();
    const std::optional<da::PurgeStats> finishedRun = access.area<da::IPurgeData>()->getPurgeStatsById(1);
    const std::optional<da::PurgeStats> runningRun = access.area<da::IPurgeData>()->getPurgeStatsById(2);
    ASSERT_TRUE(finishedRun);
    ASSERT_TRUE(runningRun);
    const da::PurgeStats& finished = *finishedRun;
    const da::PurgeStats& running = *runningRun;
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializePurgeStats(s, finished); }),
              R"({"start": "2024-01-02T03:04:05Z","stop": "2024-01-02T03:10:00Z","message": "done","status": 0})");
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializePurgeStats(s, running); }),
              R"({"start": "2024-01-03T03:04:05Z","stop": null,"message": "running \"now\"","status": 1})");
}

}  // namespace domain_writers_test
