// The export's preparation against MariaDB: module safe flags become exclusions in the additional export
// tables, one per kind of safe condition found in the rules and group scope of the flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "rules/definitions/EdrDataExportPreparer.h"
#include "support/FakeDataAccessFactory.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "support/FileText.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "support/TempDir.h"

namespace
{

const std::string ProcessSafeFlagRule =
    "<rule><definition><process><condition component=\"Halcyra\" property=\"Safe\" condition=\"is\" "
    "value=\"false\"/></process></definition></rule>";
const std::string ParentSafeFlagRule =
    "<rule><definition><parentprocess><condition component=\"ClientHalcyra\" property=\"Safe\" condition=\"is\" "
    "value=\"false\"/></parentprocess></definition></rule>";

class ExportPreparation : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_database = std::make_unique<vqtest::MariaDbDatabase>("prepare");
        vqtest::createShippedMySqlSchemaWithUpdate(*s_database);
    }
    static void TearDownTestSuite() { s_database.reset(); }

    void SetUp() override
    {
        query("DELETE FROM modules; DELETE FROM object_targets; DELETE FROM rules;"
              "CALL clean_up_additional_tables_for_edr_data_export()");
        for (const int id : {3, 5})
        {
            auto node = std::make_shared<vqtest::FakeTreeNode>(id, utils::MachineKey(u"g", boost::uuids::uuid{}));
            node->company = node;
            groups.nodes[id] = node;
        }
    }

    static std::string query(const std::string& sql) { return s_database->query(sql); }

    // Module 42 (with a SHA-256) and 43 (with a SHA-1) are safe in group 3, module 44 (without hashes) in
    // group 5; group 9 is unknown to the groups model. Rule 40 checks the flag in the process, rule 50 in the
    // parent process on the agent's view.
    static void seed()
    {
        query("INSERT INTO modules (moduleId, sha1, sha256, safeFlag, safeFlagVersion) VALUES"
              "(42, NULL, UNHEX(REPEAT('AB', 32)), 2, 1), (43, UNHEX(REPEAT('CD', 20)), NULL, 2, 2),"
              "(44, NULL, NULL, 2, 3), (45, NULL, UNHEX(REPEAT('EF', 32)), 0, 4);"
              "INSERT INTO object_targets (object_type, object_id, group_id) VALUES (0, 42, 3), (0, 42, 9),"
              "(0, 43, 3), (0, 44, 5), (0, 45, 3);"
              "INSERT INTO rules (id, family_id, guid, xml, status) VALUES"
              "(40, 40, UNHEX('40404040404040404040404040404040'), '" +
              ProcessSafeFlagRule +
              "', 0),"
              "(50, 50, UNHEX('50505050505050505050505050505050'), '" +
              ParentSafeFlagRule + "', 0)");
    }

    void configure(const std::string& ini = "")
    {
        vqtest::writeFile(dir.path() / "VqServer.ini", ini);
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    bool prepare()
    {
        rules::EdrDataExportPreparer preparer(log, groups, *configuration);
        return preparer.prepare(da::supplyDataAreas<da::ICloudExportData, da::IRulesVersionsData>(factory));
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> s_database;
    vqtest::RecordingReporter log;
    vqtest::TempDir dir{"vq-prepare-config"};
    dbc::ConnectionManager connections{log,
                                       std::make_unique<dbc::my_sql::DriverImpl>(),
                                       s_database->settings(),
                                       nullptr,
                                       false,
                                       false,
                                       false,
                                       utils::defaultTimeSource()};
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    vqtest::FakeDataAccessFactory factory{&connections, *catalogue, log};
    vqtest::FakeGroupsManager groups;
    std::unique_ptr<utils::ConfigurationManager> configuration;
};

std::unique_ptr<vqtest::MariaDbDatabase> ExportPreparation::s_database;

TEST_F(ExportPreparation, SafeFlagsBecomeOneExclusionPerConditionKindAndScope)
{
    seed();
    configure();
    ASSERT_TRUE(prepare());
    EXPECT_EQ(query("SELECT name, comment, access_group_id, enabled FROM additional_exclusions_for_export ORDER BY id"),
              "Safe_Module_Exclusion_Process_Module_0\tGenerated from module safe flags during migration\t3\t1\n"
              "Safe_Module_Exclusion_ParentProcess_ClientModule_1\tGenerated from module safe flags during "
              "migration\t3\t1\n")
        << "the scope of group 5 has no module with a hash and gives nothing";
    EXPECT_TRUE(log.contains("EdrDataExportPreparer: Unable to find group 9 assigned to a safe flag"));
    EXPECT_TRUE(log.contains("Skipping Safe_Module_Exclusion_Process_Module_1: no module of its scope has a hash"));
    EXPECT_TRUE(log.contains("Safe flags have been converted to exclusions. Generated exclusions: 2"));
    EXPECT_EQ(query("SELECT e.name, t.group_id, r.rule_family_id FROM additional_exclusions_for_export e"
                    " JOIN additional_targets_for_export t ON t.exclusion_id = e.id"
                    " JOIN additional_exclusions_to_rule_for_export r ON r.exclusion_id = e.id ORDER BY e.id"),
              "Safe_Module_Exclusion_Process_Module_0\t3\t40\n"
              "Safe_Module_Exclusion_ParentProcess_ClientModule_1\t3\t50\n");
    const std::string xml = query("SELECT xml FROM additional_exclusions_for_export ORDER BY id LIMIT 1");
    EXPECT_NE(xml.find("ABABABAB"), std::string::npos) << "module 42 by its SHA-256: " << xml;
    EXPECT_NE(xml.find("CDCDCDCD"), std::string::npos) << "module 43 by its SHA-1: " << xml;
    EXPECT_EQ(xml.find("EFEFEFEF"), std::string::npos) << "module 45 is not safe: " << xml;

    rules::EdrDataExportPreparer(log, groups, *configuration)
        .cleanUp(da::supplyDataArea<da::ICloudExportData>(factory));
    EXPECT_EQ(query("SELECT COUNT(*) FROM additional_exclusions_for_export"), "0\n");
}

TEST_F(ExportPreparation, TheRuleListsDecideWhatIsConverted)
{
    struct Case
    {
        const char* what;
        std::string excluded;
        bool accepted;
        const char* exclusions;
    };
    const std::vector<Case> cases = {
        {"both rules by plain GUIDs", "40404040-4040-4040-4040-404040404040,50505050505050505050505050505050", true,
         "0\n"},
        {"in braces", "{50505050-5050-5050-5050-505050505050}", true, "1\n"},
        {"a trailing comma", "40404040-4040-4040-4040-404040404040,", false, "2\n"},
        {"a blank after a comma", "40404040-4040-4040-4040-404040404040, 50505050-5050-5050-5050-505050505050", false,
         "2\n"},
        {"only some dashes", "40404040-40404040-4040-404040404040", false, "2\n"},
    };
    seed();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        query("CALL clean_up_additional_tables_for_edr_data_export()");
        configure("[EdrDataExporter]\nExcludedRulesGuids=" + c.excluded + "\n");
        ASSERT_TRUE(prepare());
        EXPECT_EQ(log.contains("EdrDataExportPreparer: Unable to load rules excluded from conversion"), !c.accepted);
        EXPECT_EQ(query("SELECT COUNT(*) FROM additional_exclusions_for_export"), c.exclusions);
    }
}

TEST_F(ExportPreparation, ARuleThatDoesNotParseStopsThePreparation)
{
    seed();
    query("INSERT INTO rules (id, family_id, guid, xml, status) VALUES"
          "(60, 60, UNHEX('60606060606060606060606060606060'), '<rule><halcyra safe', 0)");
    configure();
    EXPECT_FALSE(prepare());
    EXPECT_TRUE(log.contains("EdrDataExportPreparer: Failed to prepare for data export"));
}

TEST_F(ExportPreparation, WithoutSafeFlagsNoRuleIsRead)
{
    configure();
    EXPECT_TRUE(prepare());
    EXPECT_TRUE(log.contains("EdrDataExportPreparer: No safe flags to convert"));
}

}  // namespace
