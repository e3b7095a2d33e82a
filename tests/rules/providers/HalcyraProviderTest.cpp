/*
 * Tests the Halcyra providers, which tell whether a module is flagged as safe for a computer's
 * groups and, in the legacy variant, also give the computer's name and groups. A live answer goes
 * from the context's event or process to a module identity, then to the group ids the module cache
 * holds for it, and is matched against the computer's parents in the tree. The same question is
 * put to stored events through SQL, where database rows take the place of cache and tree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/groups/INode.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WmiQueryEvent.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/ClientHalcyraProvider.h"
#include "rules/providers/HalcyraProvider.h"
#include "rules/providers/LegacyClientHalcyraProvider.h"
#include "rules/providers/LegacyHalcyraProvider.h"
#include "rules/sql/HalcyraProviderSQLTranslator.h"
#include "support/FakeTreeNode.h"
#include "tests/rules/providers/ProviderTestModuleCache.h"
#include "tests/rules/providers/ProviderTestSite.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

using events::DllLoadEvent;
using providertest::sha1Module;
using rules::ConditionValue;
using rules::EOperationType;
using rules::HalcyraProvider;
using rules::LegacyHalcyraProvider;

namespace
{

// All (1) > Europe (10) > Paris (11) > PC-Paris (100); All > PC-Root (200).
struct HalcyraTestTree
{
    HalcyraTestTree()
    {
        vqtest::FakeTreeNode::link(root, europe);
        vqtest::FakeTreeNode::link(europe, paris);
        vqtest::FakeTreeNode::link(paris, parisComputer);
        vqtest::FakeTreeNode::link(root, rootComputer);
    }

    static std::shared_ptr<vqtest::FakeTreeNode> node(int id, std::u16string name)
    {
        // The last argument is true for ids below 100, the groups; 100 and 200 are the computers.
        return std::make_shared<vqtest::FakeTreeNode>(id, da::NodeInfo(std::move(name), {}), id < 100);
    }

    std::shared_ptr<vqtest::FakeTreeNode> root = node(1, u"All");
    std::shared_ptr<vqtest::FakeTreeNode> europe = node(10, u"Europe");
    std::shared_ptr<vqtest::FakeTreeNode> paris = node(11, u"Paris");
    std::shared_ptr<vqtest::FakeTreeNode> parisComputer = node(100, u"PC-Paris");
    std::shared_ptr<vqtest::FakeTreeNode> rootComputer = node(200, u"PC-Root");
};

DllLoadEvent halcyraTestLoad(const utils::UniqueModuleIdentifier& module)
{
    return DllLoadEvent(nullptr, utils::TimePoint{}, 0, events::FileTarget{}, module, false);
}

// Separates safe, not safe and no value, the last when getProperty returns false. The current,
// client and legacy providers are all read with the same index, so Safe must keep its position in
// each.
template <class Provider>
std::optional<bool> halcyraTestSafe(Provider& provider)
{
    rules::PropertyTypeView<rules::PT_Bool> view;
    return provider.getProperty(HalcyraProvider::Safe, &view) ? std::optional(view.value) : std::nullopt;
}

// A flag on a group counts for computers at any depth below it. PC-Paris has the ancestors 11, 10
// and 1, PC-Root just 1, so a flag on 10 covers the first and not the second.
TEST(HalcyraProviderTest, SafeForTheFlaggedGroupAndEverythingBelowIt)
{
    const HalcyraTestTree tree;
    providertest::ProviderTestModuleCache cache;
    cache.safeFlagTargets.emplace_back(sha1Module(1), std::vector<std::int32_t>{1});
    // Id 999 belongs to no node of the tree and must neither match nor disturb the search.
    cache.safeFlagTargets.emplace_back(sha1Module(2), std::vector<std::int32_t>{10, 999});
    // A module known but flagged nowhere gives false; one without an entry, such as sha1Module(4),
    // gives no value.
    cache.safeFlagTargets.emplace_back(sha1Module(3), std::vector<std::int32_t>{});
    struct Case
    {
        const char* what;
        utils::UniqueModuleIdentifier module;
        groups::INodePtr computer;
        std::optional<bool> safe;
    };
    const std::vector<Case> cases = {
        {"flagged for the root, computer deep down", sha1Module(1), tree.parisComputer, true},
        {"flagged for the root, computer under the root", sha1Module(1), tree.rootComputer, true},
        {"flagged for a group above the computer", sha1Module(2), tree.parisComputer, true},
        {"flagged for a group the computer is not in", sha1Module(2), tree.rootComputer, false},
        {"flagged nowhere", sha1Module(3), tree.parisComputer, false},
        {"unknown to the cache", sha1Module(4), tree.parisComputer, std::nullopt},
        {"no module", {}, tree.parisComputer, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const DllLoadEvent load = halcyraTestLoad(c.module);
        rulestest::FakeEvaluationCtx context;
        context.currentEvent = &load;
        context.node = c.computer;
        // A new provider for each case, as a provider keeps answers between reads.
        HalcyraProvider provider(cache);
        // bind succeeds even without a module; the gap shows when Safe is read.
        EXPECT_TRUE(provider.bind(context));
        EXPECT_EQ(halcyraTestSafe(provider), c.safe);
    }
}

// Counts the questions put to the cache. A known answer is reused for the same module and
// computer, while another computer or an unknown module leads to a new question.
TEST(HalcyraProviderTest, AnswerIsKeptPerModuleAndComputer)
{
    const HalcyraTestTree tree;
    providertest::ProviderTestModuleCache cache;
    cache.safeFlagTargets.emplace_back(sha1Module(2), std::vector<std::int32_t>{10});
    const DllLoadEvent flagged = halcyraTestLoad(sha1Module(2));
    const DllLoadEvent unknown = halcyraTestLoad(sha1Module(4));
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &flagged;
    context.node = tree.parisComputer;
    HalcyraProvider provider(cache);
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(halcyraTestSafe(provider), true);
    // The kept answer outlives reset: after the next bind and read the count is still 1.
    provider.reset();
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(halcyraTestSafe(provider), true);
    EXPECT_EQ(cache.safeFlagQuestions, 1);

    // Another computer is judged anew.
    context.node = tree.rootComputer;
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(halcyraTestSafe(provider), false);
    EXPECT_EQ(cache.safeFlagQuestions, 2);

    // A module the cache knows nothing about is asked again at every read.
    context.currentEvent = &unknown;
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(halcyraTestSafe(provider), std::nullopt);
    EXPECT_EQ(halcyraTestSafe(provider), std::nullopt);
    // Two earlier questions plus one for each of the two reads. Keeping "no value" would hide a
    // module that the cache learns about later.
    EXPECT_EQ(cache.safeFlagQuestions, 4);

    // The client component judges the process that asked a WMI question, the other the acting one.
    auto acting = std::make_shared<events::ProcessInfo>();
    // The acting process has a module without an entry and the client a flagged one, so the
    // answers show which process each provider picked.
    acting->imageIdentity = sha1Module(4);
    auto client = std::make_shared<events::ProcessInfo>();
    client->imageIdentity = sha1Module(2);
    events::WmiQueryEvent query(acting, utils::TimePoint{});
    query.clientProcess = client;
    context.currentEvent = &query;
    context.process = acting.get();
    context.node = tree.parisComputer;
    rules::ClientHalcyraProvider clientProvider(cache);
    ASSERT_TRUE(clientProvider.bind(context));
    EXPECT_EQ(halcyraTestSafe(clientProvider), true);
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(halcyraTestSafe(provider), std::nullopt);
}

// The legacy variant adds three properties about the computer, which need its tree node but no
// module.
TEST(HalcyraProviderTest, LegacyComputerProperties)
{
    const HalcyraTestTree tree;
    providertest::ProviderTestModuleCache cache;
    LegacyHalcyraProvider provider(cache);
    rulestest::FakeEvaluationCtx context;
    // Binds the provider to another computer and joins the values as name|group|hierarchy, with a
    // comma after each group.
    const auto names = [&](const groups::INodePtr& computer) {
        context.node = computer;
        EXPECT_TRUE(provider.bind(context));
        rules::PropertyTypeView<rules::PT_String> name;
        rules::PropertyTypeView<rules::PT_String> group;
        rules::PropertyTypeView<rules::PT_StringsSet> hierarchy;
        EXPECT_TRUE(provider.getProperty(LegacyHalcyraProvider::ComputerName, &name));
        EXPECT_TRUE(provider.getProperty(LegacyHalcyraProvider::ComputerGroup, &group));
        EXPECT_TRUE(provider.getProperty(LegacyHalcyraProvider::ComputerGroupHierarchy, &hierarchy));
        std::u16string text = std::u16string(name.value) + u"|" + std::u16string(group.value) + u"|";
        for (const std::u16string& element : hierarchy.value)
            text += element + u",";
        return text;
    };
    // The group is the direct parent; the hierarchy holds the groups up to the root, without the
    // computer itself. The texts are lower-cased.
    EXPECT_EQ(names(tree.parisComputer), u"pc-paris|paris|all,europe,paris,");
    EXPECT_EQ(names(tree.rootComputer), u"pc-root|all|all,");
    // Without a module only "Safe" is without value.
    EXPECT_EQ(halcyraTestSafe(provider), std::nullopt);
    EXPECT_EQ(provider.propertyCount(), 4u);
    EXPECT_FALSE(provider.isOffered());
    EXPECT_FALSE(provider.isPropertyOffered(LegacyHalcyraProvider::Safe));
}

// Compiles conditions from rule XML and evaluates them on a process. Each variant has its own
// site, because both use the component name Halcyra.
TEST(HalcyraProviderTest, RuleConditionsInEitherVariant)
{
    const HalcyraTestTree tree;
    providertest::ProviderTestModuleCache cache;
    cache.safeFlagTargets.emplace_back(sha1Module(2), std::vector<std::int32_t>{10});
    providertest::ProviderTestSite legacy;
    legacy.add(rules::createLegacyHalcyraProvider(cache));
    legacy.add(rules::createLegacyClientHalcyraProvider(cache));
    providertest::ProviderTestSite current;
    current.add(rules::createHalcyraProvider(cache));
    current.add(rules::createClientHalcyraProvider(cache));

    const auto condition = [](const std::string& component, const std::string& property, const std::string& op,
                              const std::string& value) {
        return "<process><condition component='" + component + "' property='" + property + "' condition='" + op +
               "' value='" + value + "'/></process>";
    };
    rules::ConditionId id = 0;
    // Both legacy components refuse "all" as a hierarchy value. Upper case is not the reason, as
    // EUROPE compiles below.
    EXPECT_EQ(legacy.compile(condition("Halcyra", "ComputerGroupHierarchy", "contains", "ALL"), id),
              "\"ALL\" is not a valid value for the property ComputerGroupHierarchy");
    EXPECT_EQ(legacy.compile(condition("ClientHalcyra", "ComputerGroupHierarchy", "contains", "all"), id),
              "\"all\" is not a valid value for the property ComputerGroupHierarchy");
    EXPECT_EQ(current.compile(condition("Halcyra", "ComputerName", "is", "x"), id),
              "\"Halcyra\" doesn't have the property \"ComputerName\"");
    const auto europe = legacy.processCondition(
        "<condition component='Halcyra' property='ComputerGroupHierarchy' condition='contains' value='EUROPE'/>");
    const auto group = legacy.processCondition(
        "<condition component='Halcyra' property='ComputerGroup' condition='is' value='Paris'/>");
    const auto safe = current.processCondition("<condition component='Halcyra' property='Safe' condition='is' "
                                               "value='true'/>");

    auto executable = std::make_shared<events::ProcessInfo>();
    executable->imageIdentity = sha1Module(2);
    // The event's own module 9 has no cache entry. In process scope the image identity, module 2,
    // is judged instead; with the event's module Safe would have no value.
    const DllLoadEvent load(executable, utils::TimePoint{}, 0, events::FileTarget{}, sha1Module(9), false);
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &load;
    context.process = executable.get();
    context.processScope = true;
    context.node = tree.parisComputer;
    // A condition id indexes the table of the site that compiled it, so ids of the two sites must
    // not be mixed.
    EXPECT_EQ(legacy.table[europe]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(legacy.table[group]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(current.table[safe]->evaluate(context).value, ConditionValue::True);
}

TEST(HalcyraProviderTest, FactoriesChooseTheVariantPerEngine)
{
    providertest::ProviderTestModuleCache cache;
    for (const bool legacyVariant : {false, true})
    {
        SCOPED_TRACE(legacyVariant);
        std::vector<std::u16string> rejected;
        rules::PropertiesProviderSet set = rules::PropertiesProviderSet::fromFactories(
            rules::moduleReputationPropertiesProviderFactories(cache, legacyVariant), rejected);
        EXPECT_TRUE(rejected.empty());
        for (const char16_t* component : {u"Repunet", u"ClientRepunet", u"Halcyra", u"ClientHalcyra"})
        {
            ASSERT_NE(set.find(component), nullptr);
        }
        // Lower-case names find the same components. The legacy variant has Safe plus three
        // computer properties, the current one Safe alone.
        EXPECT_EQ(set.find(u"halcyra")->propertyCount(), legacyVariant ? 4u : 1u);
        EXPECT_EQ(set.find(u"clienthalcyra")->propertyCount(), legacyVariant ? 4u : 1u);
    }
}

// One stored-events database serves the whole suite, so its rows and its context are shared
// between tests. The module cache is made anew for each test and stays empty, so the SQL results
// cannot come from it.
class HalcyraProviderSqlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<providertest::StoredEventsDatabase>();
        // Each pair is a node and its parent: groups 10 and 20 lie under 1, computer 7 under group
        // 10 and computer 8 directly under 1.
        database->execute("INSERT INTO clients_tree VALUES (1, NULL), (10, 1), (20, 1), (7, 10), (8, 1)");
        // Module 100 is flagged for the root group, module 101 for group 10, module 103 for groups 10
        // and 20; module 102 is not flagged.
        database->execute(
            "INSERT INTO targets VALUES (100, 16, 1), (101, 16, 10), (101, 3, 1), (103, 16, 20), (103, 16, 10)");
        // The second value is the computer, the last the module: process 2 runs module 101 on
        // computer 8, outside group 10.
        database->execute("INSERT INTO processes VALUES (1, 7, NULL, 101), (2, 8, NULL, 101), (3, 8, NULL, 100), "
                          "(4, 7, NULL, 102), (5, 7, NULL, 103)");
        database->execute("INSERT INTO events (eventId, client, process) VALUES (50, 7, 1), (51, 8, 2), (52, 8, 3), "
                          "(53, 7, 4), (54, 8, 2), (55, 7, 5)");
        // The library of event 54 is module 100, flagged for the root, while its process's module
        // 101 is not safe on computer 8.
        database->execute("INSERT INTO events_additional_module VALUES (54, 100)");
    }
    static void TearDownTestSuite() { database.reset(); }

    static inline std::unique_ptr<providertest::StoredEventsDatabase> database;
    providertest::ProviderTestModuleCache cache;
};

// Both variants must select the same events. Safe are 50 (module 101 on computer 7, below group
// 10), 52 (module 100, flagged for the root) and 55 (module 103, through group 10). Module 101
// also has a target row of type 3 for the root; if that counted, events 51 and 54 would turn safe.
TEST_F(HalcyraProviderSqlTest, SafeModulesOfStoredEventsInBothVariants)
{
    for (const bool legacyVariant : {false, true})
    {
        SCOPED_TRACE(legacyVariant);
        providertest::ProviderTestSite site;
        site.add(legacyVariant ? rules::createLegacyHalcyraProvider(cache) : rules::createHalcyraProvider(cache));
        const std::string safe = "<condition component='Halcyra' property='Safe' condition='is' value='true'/>";
        // A stored module without a target row answers false, which brings in event 53. A live
        // read of an unknown module has no value instead.
        const std::string unsafe = "<condition component='Halcyra' property='Safe' condition='is' value='false'/>";
        EXPECT_EQ(database->select(site, site.operationCondition("CreateProcess", safe), EOperationType::CreateProcess),
                  (std::set<long long>{50, 52, 55}));
        // Event 55's module is also flagged for a group its computer is not in: still safe.
        EXPECT_EQ(
            database->select(site, site.operationCondition("CreateProcess", unsafe), EOperationType::CreateProcess),
            (std::set<long long>{51, 53, 54}));
        EXPECT_EQ(database->select(site, site.processCondition(safe), EOperationType::CreateProcess,
                                   rules::SqlConditionScope_EventProcess),
                  (std::set<long long>{50, 52, 55}));
        // A loaded library is judged by its own module.
        EXPECT_EQ(database->select(site, site.operationCondition("LoadDLL", safe), EOperationType::LoadDLL),
                  (std::set<long long>{54}));
    }
}

// Checks the joins needed to judge a loaded library, and which properties and components cannot be
// translated to SQL.
TEST_F(HalcyraProviderSqlTest, JoinsAndRefusals)
{
    auto& context = database->context;
    // Changes the context shared by the suite. The scope is set before the translator asks for
    // joins.
    context.setConditionScope(rules::SqlConditionScope_Operation);
    rules::HalcyraProviderSQLTranslator translator(context);
    // Property 0 is Safe. The joins build on each other: event to additional module, then module
    // to targets of type 16. As left joins they keep events without a match, which a condition for
    // false has to find.
    EXPECT_EQ(translator.getPropertyTableJoinStatement(0, EOperationType::LoadDLL),
              (std::vector<std::string>{
                  "LEFT JOIN events_additional_module ON (events_additional_module.eventId = events.eventId)",
                  "LEFT JOIN targets AS event_additional_module_targets ON "
                  "(event_additional_module_targets.obj_id = events_additional_module.moduleId) AND "
                  "(event_additional_module_targets.obj_type = 16)"}));
    EXPECT_EQ(sqltest::refusal([&] { (void)translator.getPropertyTableJoinStatement(1, EOperationType::LoadDLL); }),
              "HalcyraProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");

    providertest::ProviderTestSite site;
    site.add(rules::createLegacyHalcyraProvider(cache));
    site.add(rules::createLegacyClientHalcyraProvider(cache));
    // Compiles, as the legacy variant has this property; the refusal comes at translation.
    const auto name = site.operationCondition(
        "CreateProcess", "<condition component='Halcyra' property='ComputerName' condition='is' value='pc'/>");
    const auto client = site.operationCondition(
        "CreateProcess", "<condition component='ClientHalcyra' property='Safe' condition='is' value='true'/>");
    const auto translate = [&](rules::ConditionId id) {
        return sqltest::refusal(
            [&] { (void)site.table[id]->convertToSqlStatements(site.table, EOperationType::CreateProcess, &context); });
    };
    EXPECT_EQ(translate(name), "HalcyraProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    // The client component has no translator at all, so even Safe, which Halcyra can translate, is
    // refused.
    EXPECT_EQ(translate(client), "Translator for provider ClientHalcyra is not implemented!");
}

}  // namespace
