/*
 * Checks which exclusion strategies the creator builds from the settings, and which targets the
 * properties provider stores when an exclusion is created or extended. A common fixture writes the
 * settings file and builds the configuration and the flood handler from it. The first suite then
 * reads the creator's strategy map, while the second drives the provider directly and compares
 * what the recording fakes were asked to store with what the in-memory targets handler holds. A
 * test that makes a creator has to call configure first, since the handler does not exist before
 * that.
 */
#include "rules/alarms/FloodPreventionExclusionCreator.h"

#include "common/config/ConfigurationManager.h"
#include "db/access/Exclusion.h"
#include "db/access/IAlarmExclusionPropertiesData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/access/IRulesEditingData.h"
#include "rules/alarms/FloodPreventionHandler.h"
#include "rules/alarms/PropertiesProvider.h"
#include "rules/autoexclusion/AutoExclusionStrategies.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "support/FakeAlarmExclusionPropertiesData.h"
#include "support/FakeAutoExclusionsData.h"
#include "support/FakeHashBlockingData.h"
#include "support/FakeNotificationsData.h"
#include "support/FakeObjectTargetsData.h"
#include "support/FakeRulesEditingData.h"
#include "support/NullNotificationHandler.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include "common/utils/SystemTimeSource.h"
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

class NoChanges : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override { return true; }
};

// The exclusions' targets in memory, as the rule targets handler keeps them.
class MapTargets : public rules::ITargetsForRulesAndExclusionsHandler
{
public:
    bool reload() override { return true; }
    std::vector<std::int32_t> getRuleFamilyTargets(std::int32_t) override { return {}; }
    // Indexing adds an empty list for an unknown id, so an exclusion without targets reads as
    // empty and the read itself can grow the map.
    std::vector<std::int32_t> getExclusionTargets(std::int32_t id) override { return exclusions[id]; }
    std::vector<boost::uuids::uuid> getRuleFamilyTargetUuids(std::int32_t) override { return {}; }
    std::vector<boost::uuids::uuid> getExclusionTargetUuids(std::int32_t) override { return {}; }
    std::vector<std::int32_t> toTargetIds(const std::vector<boost::uuids::uuid>&,
                                          const std::vector<std::int32_t>& fallback) override
    {
        // The UUIDs are ignored and the caller's own ids come back unchanged.
        return fallback;
    }
    void setRuleFamilyTargets(std::int32_t, const std::vector<std::int32_t>&) override {}
    void setExclusionTargets(std::int32_t id, const std::vector<std::int32_t>& targets) override
    {
        // The list is replaced, not merged, so the caller has to pass the complete set, old
        // targets included.
        exclusions[id] = targets;
    }
    std::map<std::int32_t, std::vector<std::int32_t>> exclusions;
};

// The creator's settings and collaborators; the data areas are each suite's.
class FloodExclusionsFixture : public ::testing::Test
{
protected:
    void configure(const std::string& settings)
    {
        // The temporary stream is closed at the end of this statement, so the settings are on disk
        // before the configuration manager is given the path.
        std::ofstream(dir.path() / "VqServer.ini") << settings;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        // The null supplier leaves the handler without a flood area to load from, so it works from
        // the settings.
        handler = rules::createFloodPreventionHandler(log, *configuration, nullptr, systemTime);
    }

    std::string describe(const rules::AutoExclusionCreator::StrategyMap& strategies, std::uint8_t key)
    {
        std::string text;
        const auto found = strategies.find(key);
        // A missing kind gives "none", whereas a kind present with no strategies gives an empty
        // text, so a failure message tells the two apart.
        if (found == strategies.end())
            return "none";
        for (const auto& strategy : found->second)
            text += rules::describeStrategy(*strategy) + "; ";
        return text;
    }

    vqtest::TempDir dir{"vq-floodexclusions"};
    vqtest::RecordingReporter log{Debug};
    utils::SystemTimeSource systemTime;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    // Declared after the log, the time source and the configuration it is built from, so it is
    // destroyed before them. Keep that order when adding members.
    std::unique_ptr<rules::FloodPreventionHandler> handler;
    vqtest::NullNotificationHandler notifications;
    NoChanges changes;
    MapTargets targets;
};

// The strategies come from the settings alone: the areas are fakes that no test scripts.
class FloodPreventionExclusionCreatorTest : public FloodExclusionsFixture
{
protected:
    // Dereferences the handler, so configure must have run before.
    std::unique_ptr<rules::FloodPreventionExclusionCreator> makeCreator()
    {
        return std::make_unique<rules::FloodPreventionExclusionCreator>(
            log, *handler, notifications, changes, &targets,
            rules::FloodExclusionAreas{alarms, exclusions, exclusionTargets, ruleLinks, blocking}, autoExclusions, 1);
    }

    vqtest::FakeAlarmExclusionPropertiesData alarms;
    vqtest::FakeRulesEditingData exclusions;
    vqtest::FakeObjectTargetsData exclusionTargets;
    vqtest::FakeNotificationsData ruleLinks;
    vqtest::FakeHashBlockingData blocking;
    vqtest::FakeAutoExclusionsData autoExclusions;
};

// The targets an exclusion is stored with, and those added to it later, as the areas are asked to store them.
class TargetsAsked : public vqtest::FakeHashBlockingData
{
public:
    void insertTargets(ah::DatabaseObjectType type, std::int64_t objectId, const std::vector<int>& targets) override
    {
        FakeHashBlockingData::insertTargets(type, objectId, targets);
        // Recorded after the base call, so an insert that throws there leaves no entry.
        inserted.push_back({type, objectId, targets});
    }

    struct Insert
    {
        ah::DatabaseObjectType type;
        std::int64_t objectId;
        std::vector<int> targets;
        // Compares the targets in order too: {2, 7} and {7, 2} are different inserts, which lets
        // the test pin the order in which targets are stored.
        bool operator==(const Insert&) const = default;
        // GoogleTest finds this function through the argument's type and uses it to print a
        // readable insert when a comparison fails.
        friend void PrintTo(const Insert& insert, std::ostream* out)
        {
            *out << "type " << static_cast<int>(insert.type) << " object " << insert.objectId << " targets "
                 << ::testing::PrintToString(insert.targets);
        }
    };
    std::vector<Insert> inserted;
};

class ExclusionStored : public vqtest::FakeRulesEditingData
{
public:
    std::optional<int> newExclusionForRule(const da::Exclusion& exclusion, const std::string& xml,
                                           const std::vector<int>& targets, const da::AuditActor* actor) override
    {
        // Noted before the base answers, so the targets are kept even if the scripted call then
        // throws.
        storedTargets.push_back(targets);
        return FakeRulesEditingData::newExclusionForRule(exclusion, xml, targets, actor);
    }
    std::vector<std::vector<int>> storedTargets;
};

// What the provider asks the exclusion areas to store of an exclusion's targets.
class FloodExclusionTargetsTest : public FloodExclusionsFixture
{
protected:
    // Every call bundles the same fakes, so the two providers of the test below write into one
    // common record.
    rules::FloodExclusionAreas areas() { return {alarms, exclusions, exclusionTargets, ruleLinks, blocking}; }

    vqtest::FakeAlarmExclusionPropertiesData alarms;
    ExclusionStored exclusions;
    vqtest::FakeObjectTargetsData exclusionTargets;
    vqtest::FakeNotificationsData ruleLinks;
    TargetsAsked blocking;
};

TEST_F(FloodPreventionExclusionCreatorTest, ConfiguredStrategiesReplaceTheDefaultsOfTheirKindOnly)
{
    // Two lines are given for the general kind, but "not-a-property" yields no strategy, so one is
    // left. The WMI query kind gets its single configured one, and the two kinds not mentioned
    // keep their three defaults.
    configure("[AutoexclusionStrategiesFP]\n1=filename,commandline\n2=not-a-property\nwmiquery_1=wmiquery\n");
    auto creator = makeCreator();
    const auto& strategies = creator->strategies();
    EXPECT_EQ(strategies.size(), 4u);
    EXPECT_EQ(strategies.at(rules::kAutoExclusionGeneralKey).size(), 1u);
    EXPECT_EQ(strategies.at(rules::kAutoExclusionWmiQueryKey).size(), 1u);
    EXPECT_EQ(strategies.at(rules::kAutoExclusionOpenProcessKey).size(), 3u);
    EXPECT_EQ(strategies.at(rules::kAutoExclusionLoadDllKey).size(), 3u);
    const std::string openProcess = describe(strategies, rules::kAutoExclusionOpenProcessKey);
    // Position 0 asks for more than presence: the description of the first strategy has to begin
    // with this property.
    EXPECT_EQ(openProcess.find("accessright"), 0u) << openProcess;
    EXPECT_NE(openProcess.find("computerid"), std::string::npos) << openProcess;
    EXPECT_NE(describe(strategies, rules::kAutoExclusionLoadDllKey).find("module.signername"), std::string::npos);
}

TEST_F(FloodPreventionExclusionCreatorTest, WithoutTheExclusionBarrierNoStrategyIsBuilt)
{
    configure("[AlarmsFloodPrevention]\nExclusionBarrierEnabled=false\n");
    // The map itself is empty, not merely filled with kinds that have no strategies.
    EXPECT_TRUE(makeCreator()->strategies().empty());
}

TEST_F(FloodExclusionTargetsTest, AnExclusionGainsOnlyTheTargetsItLacks)
{
    configure("");
    // The scripted answer becomes the id of the new exclusion, under which the targets are kept
    // and later extended.
    exclusions.script.answer("newExclusionForRule", std::optional<int>(12));
    rules::PropertiesProvider provider(3600, 1000, areas(), {}, &targets);
    da::Exclusion exclusion;
    exclusion.definition.name = "auto";
    exclusion.author = "Flood Prevention";
    const std::optional<int> created =
        provider.createExclusion(exclusion, "<rule><definition><process/></definition></rule>", {5, 3});
    ASSERT_EQ(created, std::optional<int>(12));
    const int id = *created;
    EXPECT_EQ(exclusions.storedTargets, (std::vector<std::vector<int>>{{5, 3}}));
    // Creation also tells the targets handler, in the order given. The extensions below are
    // compared against this list.
    EXPECT_EQ(targets.exclusions[id], (std::vector<std::int32_t>{5, 3}));

    // Both 3 and 5 are already there and the repeated 3 changes nothing, so the answer is false
    // and no insert is made.
    EXPECT_FALSE(provider.extendExclusionTargets(id, {3, 5, 3}));
    EXPECT_TRUE(blocking.inserted.empty());
    // From {7, 3, 2} the known 3 drops out and the rest is put in ascending order as {2, 7}. The
    // area is asked to insert just those two, while the handler receives the full list with them
    // appended: {5, 3, 2, 7}.
    EXPECT_TRUE(provider.extendExclusionTargets(id, {7, 3, 2}));
    EXPECT_EQ(targets.exclusions[id], (std::vector<std::int32_t>{5, 3, 2, 7}));
    using Insert = TargetsAsked::Insert;
    EXPECT_EQ(blocking.inserted, (std::vector<Insert>{{ah::DatabaseObjectType::Exclusion, id, {2, 7}}}));
    EXPECT_EQ(exclusionTargets.script.count("getTargetsForObject"), 0u) << "the handler knows the targets";

    // Without the targets handler the stored targets are the ones compared.
    exclusionTargets.script.answer("getTargetsForObject", std::vector<int>{2, 3, 5, 7});
    // The null handler makes the provider read the targets from the area, where the scripted list
    // already holds 2 and 7 but not 9.
    rules::PropertiesProvider unhandled(3600, 1000, areas(), {}, nullptr);
    EXPECT_FALSE(unhandled.extendExclusionTargets(id, {2, 7}));
    EXPECT_TRUE(unhandled.extendExclusionTargets(id, {9}));
    EXPECT_EQ(blocking.inserted, (std::vector<Insert>{{ah::DatabaseObjectType::Exclusion, id, {2, 7}},
                                                      {ah::DatabaseObjectType::Exclusion, id, {9}}}));
    // Two extensions cause two reads: the stored targets are fetched afresh each time, whether or
    // not something is then inserted.
    EXPECT_EQ(exclusionTargets.script.count("getTargetsForObject"), 2u);
}

}  // namespace
