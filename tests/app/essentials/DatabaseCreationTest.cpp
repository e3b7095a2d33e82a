#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/essentials/DatabaseCreation.h"
#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"

namespace
{

using configtest::TempDir;

// Rules and exclusions stored by an older server: computer conditions in the process section and the
// old "isset" keyword. A user wrote rule 50 and exclusion 70; rule 51 is built-in content; rule 52
// cannot be read at all.
constexpr const char* kStoredObjects = R"sql(
INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES
  (2, 1, 'Lab', UNHEX('00000000000000000000000000000002'), 1),
  (3, 2, 'pc-7', UNHEX('00000000000000000000000000000003'), 0);
INSERT INTO rules (id, family_id, name, xml, valid, enabled, status, creator_uuid) VALUES
  (50, 50, 'Lab users', '<rule><description><name>Lab users</name><category>c</category></description><definition><process><operator type="AND"><condition component="Halcyra" property="ComputerGroup" condition="is" value="Lab"/><condition component="ProcessInfo" property="User" condition="isset" value=""/></operator></process></definition><actions><action name="TriggerDetection"/></actions></rule>', 1, 1, 0, UNHEX('11111111111111111111111111111111')),
  (51, 51, 'Built in', '<rule><description><name>Built in</name><category>c</category></description><definition><process><condition component="ProcessInfo" property="User" condition="isset" value=""/></process></definition></rule>', 1, 1, 0, NULL),
  (52, 52, 'Broken', '<rule><definition>', 1, 1, 0, UNHEX('11111111111111111111111111111111'));
INSERT INTO exclusions (id, name, category, xml, enabled, creator_uuid) VALUES
  (70, 'On pc-7', 'Exclusion', '<rule><description><name>On pc-7</name><category>Exclusion</category></description><definition><process><operator type="AND"><condition component="Halcyra" property="ComputerName" condition="is" value="PC-7"/><condition component="ProcessInfo" property="User" condition="isset" value=""/></operator></process></definition></rule>', 1, UNHEX('11111111111111111111111111111111'));
INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (70, 50);
DELETE FROM config WHERE name IN ('rulesToTargetConverted', 'lastUsedServerAppVersion');
)sql";

class DatabaseCreationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The credential store lives under the data folder; keep it in the test's own.
        static TempDir dataDir;
        ::setenv("VQ_DATA_DIR", dataDir.path().c_str(), 1);
    }

    DatabaseCreationTest() : database("dbupgrade"), locations((dir / "data").string(), (dir / "VqServer").string())
    {
        const auto& server = vqtest::MariaDbServer::fromEnvironment();
        configtest::writeFile(dir / "VqServer.ini",
                              "[Server]\nAppDataDir=" + (dir / "appdata").string() +
                                  "\n[MySql]\nServer=tcp://127.0.0.1:" + std::to_string(server.port) + "\nDatabase=" +
                                  database.name() + "\nUser=" + server.user + "\nPassword=" + server.password + "\n");
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server,
                                                                      nullptr, std::nullopt, &environment, &locations);
    }

    bool upgrade()
    {
        return application::createDatabase(log, *configuration, dbc::EDbmsType_MySQL, *catalogue, false, false,
                                           std::filesystem::path(VQ_SOURCE_DIR) / "db/data/schema");
    }

    std::string query(const std::string& sql) const { return database.query(sql); }

    TempDir dir;
    vqtest::MariaDbDatabase database;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations;
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
};

TEST_F(DatabaseCreationTest, AnUpgradeConvertsStoredRulesAndExclusionsOfOlderForms)
{
    vqtest::createShippedMySqlSchemaWithUpdate(database);
    query(kStoredObjects);

    ASSERT_TRUE(upgrade());

    // The user's rule: a new current version without the computer condition and with the current keyword,
    // targeted at the group the condition named; its family keeps the exclusion.
    EXPECT_EQ(query("SELECT status FROM rules WHERE id = 50"), "1\n");
    const std::string converted = query("SELECT xml FROM rules WHERE family_id = 50 AND status = 0 AND valid = 1");
    EXPECT_NE(converted.find("isnotempty"), std::string::npos) << converted;
    EXPECT_EQ(converted.find("Halcyra"), std::string::npos) << converted;
    EXPECT_EQ(converted.find("isset"), std::string::npos) << converted;
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 5 AND object_id = 50"), "2\n");
    EXPECT_EQ(query("SELECT rule_family_id FROM exclusions_to_rule WHERE exclusion_id = 70"), "50\n");

    // The built-in rule gets only the targets conversion: the root group, and its text as it was.
    EXPECT_EQ(query("SELECT COUNT(*), MIN(status) FROM rules WHERE family_id = 51"), "1\t0\n");
    EXPECT_NE(query("SELECT xml FROM rules WHERE id = 51").find("isset"), std::string::npos);
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 5 AND object_id = 51"), "1\n");

    // The rule that cannot be read is logged and left; the others were converted all the same.
    EXPECT_TRUE(log.contains("An error occurred while loading rule 52."));
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules WHERE family_id = 52"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_targets WHERE object_id = 52"), "0\n");

    // The exclusion: its text converted in place, targeted at the computer it named.
    const std::string exclusion = query("SELECT xml FROM exclusions WHERE id = 70");
    EXPECT_NE(exclusion.find("isnotempty"), std::string::npos) << exclusion;
    EXPECT_EQ(exclusion.find("Halcyra"), std::string::npos) << exclusion;
    EXPECT_EQ(query("SELECT group_id FROM object_targets WHERE object_type = 6 AND object_id = 70"), "3\n");

    // The conversions are recorded as done.
    EXPECT_EQ(query("SELECT value FROM config WHERE name = 'rulesToTargetConverted'"), "5\n");
}

}  // namespace
