/*
 * Checks that the engines built by createRulesEngine and createSharedRulesEngine know the right
 * components and can compile stored rules. The first fixture builds an engine for each value of
 * the legacy switch and compares its component names with those of the provider factories. The
 * second puts a stored-rules double behind the shared engine, so that a test can see when rules
 * are read and what happens to each body. Both fixtures write a small ini file before they create
 * the configuration that the engines receive.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/RulesContentRecords.h"
#include "rules/engine/IEngine.h"
#include "rules/loading/CreateRulesEngine.h"
#include "rules/loading/RulesLoading.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/IPropertiesProvider.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeStoredRulesData.h"
#include "support/FakeTimeSource.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/RecordingTelemetry.h"
#include "support/TempDir.h"

namespace
{

class CreateRulesEngineTest : public ::testing::Test
{
protected:
    CreateRulesEngineTest()
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the configuration is built from it.
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    std::unique_ptr<rules::IEngine> engine(bool legacy)
    {
        return rules::createRulesEngine(log, *configuration, moduleInfo, groupsManager, telemetry,
                                        utils::defaultTimeSource(), legacy);
    }

    static std::set<std::u16string> componentNames(const rules::IEngine& engine)
    {
        std::set<std::u16string> names;
        engine.forEachPropertiesProvider(
            [&](const rules::IPropertiesProvider& provider) { names.emplace(provider.componentName()); });
        return names;
    }

    // Wraps one condition in a minimal definition and returns the engine's verdict; the error
    // details are dropped. The arguments are pasted into single-quoted attributes without
    // escaping, so they must not contain quotes or markup characters.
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

    // Members are destroyed in reverse order, so the configuration goes before the log and the
    // directory that it was built from.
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
        // The expected names come from the factories themselves, so a provider added to one of
        // these lists is expected here without an edit.
        std::set<std::u16string> expected;
        std::vector<rules::PropertiesProviderFactory> factories = rules::builtInPropertiesProviderFactories();
        // The braced list needs one common type, so the three functions must keep returning the
        // same kind of factory list.
        for (auto more : {rules::moduleInfoPropertiesProviderFactories(moduleInfo, time, legacy),
                          rules::moduleReputationPropertiesProviderFactories(moduleInfo, legacy),
                          rules::computerPropertiesProviderFactories(groupsManager)})
            factories.insert(factories.end(), more.begin(), more.end());
        for (const auto& factory : factories)
            expected.emplace(factory()->componentName());

        const auto built = engine(legacy);
        // A fatal check, because the lines below dereference the pointer.
        ASSERT_NE(built, nullptr);
        // Sets are compared, so a missing and a surplus component both fail, but two providers
        // with the same name count as one.
        EXPECT_EQ(componentNames(*built), expected) << legacy;
        // No rule has been added at this point, so the statistics must equal a value-initialized
        // record.
        EXPECT_EQ(built->getStatistics(), rules::EngineStatistics{});
        EXPECT_TRUE(accepts(*built, "Sentivar", "VersionString")) << legacy;
        EXPECT_TRUE(accepts(*built, "Halcyra", "Safe", "true")) << legacy;
        // Older rules name the computer through the safe flags; only the engines that run rules have it.
        EXPECT_EQ(accepts(*built, "Halcyra", "ComputerName"), legacy);
    }
}

// The active rules as the database lists them, each with its stored body.
class StoredRules : public vqtest::FakeStoredRulesData
{
public:
    // Action 1 on an enabled rule passes the filter of the default full mode, so each rule added
    // here reaches the engine. Adding an id twice would list it twice but keep only the later
    // body.
    void add(int id, const std::string& component)
    {
        da::RuleStatusAndFlags status;
        status.ruleId = id;
        status.actions = 1;
        status.enabled = true;
        active.push_back(status);
        bodies[id] = fmt::format("<rule><description><name>r{}</name><category>Test</category><severity>70</severity>"
                                 "</description><definition><process><condition component=\"{}\" "
                                 "property=\"VersionString\" condition=\"is\" value=\"9.9\"/></process>"
                                 "</definition><actions><action name=\"TriggerDetection\"/></actions></rule>",
                                 id, component);
    }

    std::vector<da::RuleStatusAndFlags> getActiveRulesStatus() override
    {
        // Passing through the script leaves a record of the call, which is how the test proves
        // that nothing was read too early.
        script.call<std::vector<da::RuleStatusAndFlags>>("getActiveRulesStatus");
        return active;
    }
    std::optional<da::RuleInfoForRulesEngine> getRuleInfoForRulesEngine(int ruleId) override
    {
        script.call<std::optional<da::RuleInfoForRulesEngine>>("getRuleInfoForRulesEngine");
        const auto found = bodies.find(ruleId);
        if (found == bodies.end())
            return std::nullopt;
        return da::RuleInfoForRulesEngine{ruleId, found->second, std::nullopt};
    }

    // add() fills both containers together, so each listed rule has a body; an id that was never
    // added yields nullopt.
    std::vector<da::RuleStatusAndFlags> active;
    std::map<int, std::string> bodies;
};

class SharedRulesEngineTest : public ::testing::Test
{
protected:
    SharedRulesEngineTest()
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    // The supplier shares ownership of the store, so the test can go on inspecting it. The lambda
    // captures the fixture by pointer and must not outlive it.
    da::DataAreaSupplier<da::IStoredRulesData> supplier()
    {
        return [this] { return std::shared_ptr<da::IStoredRulesData>(stored); };
    }

    vqtest::TempDir dir{"vq-sharedengine"};
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::FakeGroupsManager groupsManager;
    vqtest::RecordingTelemetry telemetry;
    std::shared_ptr<StoredRules> stored = std::make_shared<StoredRules>();
};

// Rules 1 and 2 differ only in the case of the component name, and rule 3 names an unknown
// component. Creating the shared engine must read nothing; ensureLoaded() does the reading, drops
// rule 3 with an error and keeps the other two.
TEST_F(SharedRulesEngineTest, TheSharedEngineCompilesTheActiveRulesOfTheDatabase)
{
    stored->add(1, "Sentivar");
    stored->add(2, "sentivar");
    stored->add(3, "NoSuchComponent");
    const auto shared = rules::createSharedRulesEngine(log, *configuration, moduleInfo, groupsManager, telemetry,
                                                       utils::defaultTimeSource(), supplier());
    EXPECT_FALSE(shared->hasEngine());
    EXPECT_TRUE(stored->script.calls().empty()) << "nothing is read before the engine is first needed";
    shared->ensureLoaded();
    // Component names ignore case, and the two rules share their one condition.
    EXPECT_EQ(shared->getStatistics(), (rules::EngineStatistics{1, 1}));
    EXPECT_TRUE(log.contains("An error occurred while loading rule 3.. error while parsing body on position"));
    EXPECT_FALSE(log.contains("loading rule 1."));
    // The leading 2 counts the rules that were added, not the three that were listed.
    EXPECT_TRUE(log.contains("2 rules (1/1 conditions) loaded in "));
}

}  // namespace
