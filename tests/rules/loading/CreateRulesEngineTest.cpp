#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IRulesContentData.h"
#include "rules/engine/IEngine.h"
#include "rules/loading/CreateRulesEngine.h"
#include "rules/loading/RulesLoading.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/IPropertiesProvider.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTimeSource.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/RecordingTelemetry.h"
#include "support/RulesContentFixture.h"
#include "support/TempDir.h"

namespace
{

class CreateRulesEngineTest : public ::testing::Test
{
protected:
    CreateRulesEngineTest()
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    std::unique_ptr<rules::IEngine> engine(bool legacy)
    {
        return rules::createRulesEngine(log, *configuration, moduleInfo, groupsManager, telemetry, legacy);
    }

    static std::set<std::u16string> componentNames(const rules::IEngine& engine)
    {
        std::set<std::u16string> names;
        engine.forEachPropertiesProvider(
            [&](const rules::IPropertiesProvider& provider) { names.emplace(provider.componentName()); });
        return names;
    }

    bool accepts(rules::IEngine& engine, const std::string& component, const std::string& property,
                 const std::string& value = "x")
    {
        pugi::xml_document document;
        document.load_string(("<definition><process><condition component='" + component + "' property='" + property +
                              "' condition='is' value='" + value + "'/></process></definition>")
                                 .c_str());
        utils::ErrorInfo error;
        return engine.validateDefinitionWithDefaultContext(document.document_element(), error);
    }

    vqtest::TempDir dir{"vq-createengine"};
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::FakeGroupsManager groupsManager;
    vqtest::RecordingTelemetry telemetry;
    vqtest::FakeTimeSource time;
};

TEST_F(CreateRulesEngineTest, EveryEngineAnswersToEveryComponentWhateverTheSwitch)
{
    for (const bool legacy : {true, false})
    {
        std::set<std::u16string> expected;
        std::vector<rules::PropertiesProviderFactory> factories = rules::builtInPropertiesProviderFactories();
        for (auto more : {rules::moduleInfoPropertiesProviderFactories(moduleInfo, time, legacy),
                          rules::moduleReputationPropertiesProviderFactories(moduleInfo, legacy),
                          rules::computerPropertiesProviderFactories(groupsManager)})
            factories.insert(factories.end(), more.begin(), more.end());
        for (const auto& factory : factories)
            expected.emplace(factory()->componentName());

        const auto built = engine(legacy);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(componentNames(*built), expected) << legacy;
        EXPECT_EQ(built->getStatistics(), rules::EngineStatistics{});
        EXPECT_TRUE(accepts(*built, "Sentivar", "VersionString")) << legacy;
        EXPECT_TRUE(accepts(*built, "Halcyra", "Safe", "true")) << legacy;
        // Older rules name the computer through the safe flags; only the engines that run rules have it.
        EXPECT_EQ(accepts(*built, "Halcyra", "ComputerName"), legacy);
    }
}

class SharedRulesEngineTest : public vqtest::RulesContentTest
{
protected:
    SharedRulesEngineTest()
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    static void addRule(int id, const std::string& component)
    {
        query(fmt::format("INSERT INTO rules (id, family_id, name, xml, enabled, status, actions) VALUES ({}, {}, "
                          "'r', '<rule><description><name>r{}</name><category>Test</category><severity>70</severity>"
                          "</description><definition><process><condition component=\"{}\" property=\"VersionString\" "
                          "condition=\"is\" value=\"9.9\"/></process></definition><actions><action "
                          "name=\"TriggerDetection\"/></actions></rule>', 1, 0, 1)",
                          id, id, id, component));
    }

    vqtest::TempDir dir{"vq-sharedengine"};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::FakeGroupsManager groupsManager;
    vqtest::RecordingTelemetry telemetry;
};

TEST_F(SharedRulesEngineTest, TheSharedEngineCompilesTheActiveRulesOfTheDatabase)
{
    addRule(1, "Sentivar");
    addRule(2, "sentivar");
    addRule(3, "NoSuchComponent");
    const auto shared = rules::createSharedRulesEngine(log, *configuration, moduleInfo, groupsManager, telemetry,
                                                       da::supplyDataArea<da::IRulesContentData>(factory));
    EXPECT_FALSE(shared->hasEngine());
    shared->ensureLoaded();
    // Component names ignore case, and the two rules share their one condition.
    EXPECT_EQ(shared->getStatistics(), (rules::EngineStatistics{1, 1}));
    EXPECT_TRUE(log.contains("An error occurred while loading rule 3.. error while parsing body on position"));
    EXPECT_FALSE(log.contains("loading rule 1."));
    EXPECT_TRUE(log.contains("2 rules (1/1 conditions) loaded in "));
}

}  // namespace
