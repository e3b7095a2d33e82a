// The export's preparation over fakes of its areas: module safe flags become exclusions in the additional
// export tables, one per kind of safe condition found in the rules and group scope of the flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/UuidText.h"
#include "db/access/ChangedRuleEngineData.h"
#include "db/access/EdrExportRecords.h"
#include "db/access/Exclusion.h"
#include "rules/definitions/EdrDataExportPreparer.h"
#include "support/FakeCloudExportData.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeRulesVersionsData.h"
#include "support/FakeTreeNode.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

const std::string ProcessSafeFlagRule =
    "<rule><definition><process><condition component=\"Halcyra\" property=\"Safe\" condition=\"is\" "
    "value=\"false\"/></process></definition></rule>";
const std::string ParentSafeFlagRule =
    "<rule><definition><parentprocess><condition component=\"ClientHalcyra\" property=\"Safe\" condition=\"is\" "
    "value=\"false\"/></parentprocess></definition></rule>";

// The generated exclusions as they were handed to the area to store.
class ExportTables : public vqtest::FakeCloudExportData
{
public:
    struct Stored
    {
        da::Exclusion exclusion;
        std::string xml;
        std::int32_t accessGroupId = 0;
        std::vector<std::int32_t> targets;
    };
    void insertAdditionalExclusionForEdrDataExport(const da::Exclusion& exclusion, std::string_view xml,
                                                   std::int32_t accessGroupId,
                                                   const std::vector<std::int32_t>& targets) override
    {
        FakeCloudExportData::insertAdditionalExclusionForEdrDataExport(exclusion, xml, accessGroupId, targets);
        stored.push_back({exclusion, std::string(xml), accessGroupId, targets});
    }
    std::vector<Stored> stored;
};

da::ChangedModuleSafeFlag safeFlag(const std::string& hash, bool safe, std::vector<std::int32_t> targets)
{
    da::ChangedModuleSafeFlag flag;
    if (!hash.empty())
        flag.module = utils::UniqueModuleIdentifier::fromHexString(hash);
    flag.safe = safe;
    flag.targets = std::move(targets);
    return flag;
}

da::RuleToConvertForExport ruleToConvert(const std::string& guid, std::int32_t familyId, const std::string& text)
{
    return {utils::parseUuid(guid), familyId, text};
}

class ExportPreparation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const int id : {3, 5})
        {
            auto node = std::make_shared<vqtest::FakeTreeNode>(id, utils::MachineKey(u"g", boost::uuids::uuid{}));
            node->company = node;
            groups.nodes[id] = node;
        }
    }

    // Module 42 (with a SHA-256) and 43 (with a SHA-1) are safe in group 3, module 44 (without hashes) in
    // group 5; group 9 is unknown to the groups model; module 45 is not safe. Rule 40 checks the flag in the
    // process, rule 50 in the parent process on the agent's view.
    void seed()
    {
        da::ChangedRuleEngineData<da::ChangedModuleSafeFlag> flags;
        flags.changed = {safeFlag(repeat("AB", 32), true, {3, 9}), safeFlag(repeat("CD", 20), true, {3}),
                         safeFlag("", true, {5}), safeFlag(repeat("EF", 32), false, {3})};
        flags.lastVersion = 4;
        versions->script.answer("getModulesSafeFlagInfo", flags);
        rules = {ruleToConvert("40404040404040404040404040404040", 40, ProcessSafeFlagRule),
                 ruleToConvert("50505050505050505050505050505050", 50, ParentSafeFlagRule)};
        exportTables->script.answer("getRulesToConvertForExport", rules);
    }

    static std::string repeat(const std::string& part, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += part;
        return text;
    }

    void configure(const std::string& ini = "")
    {
        vqtest::writeFile(dir.path() / "VqServer.ini", ini);
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    da::DataAreasSupplier<da::ICloudExportData, da::IRulesVersionsData> areas()
    {
        return [this] {
            return std::make_tuple(std::shared_ptr<da::ICloudExportData>(exportTables),
                                   std::shared_ptr<da::IRulesVersionsData>(versions));
        };
    }

    bool prepare()
    {
        rules::EdrDataExportPreparer preparer(log, groups, *configuration);
        return preparer.prepare(areas());
    }

    vqtest::RecordingReporter log;
    vqtest::TempDir dir{"vq-prepare-config"};
    std::shared_ptr<ExportTables> exportTables = std::make_shared<ExportTables>();
    std::shared_ptr<vqtest::FakeRulesVersionsData> versions = std::make_shared<vqtest::FakeRulesVersionsData>();
    std::vector<da::RuleToConvertForExport> rules;
    vqtest::FakeGroupsManager groups;
    std::unique_ptr<utils::ConfigurationManager> configuration;
};

TEST_F(ExportPreparation, SafeFlagsBecomeOneExclusionPerConditionKindAndScope)
{
    seed();
    configure();
    ASSERT_TRUE(prepare());
    EXPECT_EQ(exportTables->script.count("prepareAdditionalTablesForEdrDataExport"), 1u) << "emptied first";
    ASSERT_EQ(exportTables->stored.size(), 2u) << "the scope of group 5 has no module with a hash and gives nothing";
    const auto& process = exportTables->stored[0];
    const auto& parent = exportTables->stored[1];
    EXPECT_EQ(process.exclusion.definition.name, "Safe_Module_Exclusion_Process_Module_0");
    EXPECT_EQ(parent.exclusion.definition.name, "Safe_Module_Exclusion_ParentProcess_ClientModule_1");
    for (const auto& stored : exportTables->stored)
    {
        SCOPED_TRACE(stored.exclusion.definition.name);
        EXPECT_EQ(stored.exclusion.definition.comment, "Generated from module safe flags during migration");
        EXPECT_TRUE(stored.exclusion.enabled);
        EXPECT_EQ(stored.accessGroupId, 3);
        EXPECT_EQ(stored.targets, (std::vector<std::int32_t>{3}));
    }
    EXPECT_EQ(process.exclusion.ruleFamilyIds, (std::vector<std::int32_t>{40}));
    EXPECT_EQ(parent.exclusion.ruleFamilyIds, (std::vector<std::int32_t>{50}));
    EXPECT_TRUE(log.contains("EdrDataExportPreparer: Unable to find group 9 assigned to a safe flag"));
    EXPECT_TRUE(log.contains("Skipping Safe_Module_Exclusion_Process_Module_1: no module of its scope has a hash"));
    EXPECT_TRUE(log.contains("Safe flags have been converted to exclusions. Generated exclusions: 2"));
    const std::string& xml = process.xml;
    EXPECT_NE(xml.find("ABABABAB"), std::string::npos) << "module 42 by its SHA-256: " << xml;
    EXPECT_NE(xml.find("CDCDCDCD"), std::string::npos) << "module 43 by its SHA-1: " << xml;
    EXPECT_EQ(xml.find("EFEFEFEF"), std::string::npos) << "module 45 is not safe: " << xml;

    rules::EdrDataExportPreparer(log, groups, *configuration).cleanUp([this] {
        return std::shared_ptr<da::ICloudExportData>(exportTables);
    });
    EXPECT_EQ(exportTables->script.count("cleanUpAdditionalTablesForEdrDataExport"), 1u);
}

TEST_F(ExportPreparation, TheRuleListsDecideWhatIsConverted)
{
    struct Case
    {
        const char* what;
        std::string excluded;
        bool accepted;
        std::size_t exclusions;
    };
    const std::vector<Case> cases = {
        {"both rules by plain GUIDs", "40404040-4040-4040-4040-404040404040,50505050505050505050505050505050", true, 0},
        {"in braces", "{50505050-5050-5050-5050-505050505050}", true, 1},
        {"a trailing comma", "40404040-4040-4040-4040-404040404040,", false, 2},
        {"a blank after a comma", "40404040-4040-4040-4040-404040404040, 50505050-5050-5050-5050-505050505050", false,
         2},
        {"only some dashes", "40404040-40404040-4040-404040404040", false, 2},
    };
    seed();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.clear();
        exportTables->stored.clear();
        configure("[EdrDataExporter]\nExcludedRulesGuids=" + c.excluded + "\n");
        ASSERT_TRUE(prepare());
        EXPECT_EQ(log.contains("EdrDataExportPreparer: Unable to load rules excluded from conversion"), !c.accepted);
        EXPECT_EQ(exportTables->stored.size(), c.exclusions);
    }
}

TEST_F(ExportPreparation, ARuleThatDoesNotParseStopsThePreparation)
{
    seed();
    rules.push_back(ruleToConvert("60606060606060606060606060606060", 60, "<rule><halcyra safe"));
    exportTables->script.answer("getRulesToConvertForExport", rules);
    configure();
    EXPECT_FALSE(prepare());
    EXPECT_TRUE(log.contains("EdrDataExportPreparer: Failed to prepare for data export"));
}

TEST_F(ExportPreparation, WithoutSafeFlagsNoRuleIsRead)
{
    configure();
    EXPECT_TRUE(prepare());
    EXPECT_TRUE(log.contains("EdrDataExportPreparer: No safe flags to convert"));
    EXPECT_EQ(exportTables->script.count("getRulesToConvertForExport"), 0u);
    EXPECT_TRUE(exportTables->stored.empty());
}

}  // namespace
