/*
 * Checks how the reputation, popularity and age of a module reach rule conditions, first from a
 * cache in memory and then from stored rows through SQL. The live tests fill a cache, point a fake
 * context at an event, bind a provider and read its properties by index, or evaluate a compiled
 * condition. The database tests compile conditions, translate them for an operation and compare
 * the ids of the selected events. The live tests bind before reading and bind again after changing
 * the context's event.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "events/model/DllLoadEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WmiQueryEvent.h"
#include "rules/providers/ClientRepunetProvider.h"
#include "rules/providers/RepunetProvider.h"
#include "rules/sql/RepunetProviderSQLTranslator.h"
#include "tests/rules/providers/ProviderTestModuleCache.h"
#include "tests/rules/providers/ProviderTestSite.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

using events::DllLoadEvent;
using events::ProcessInfo;
using providertest::sha1Module;
using providertest::sha256Module;
using rules::ConditionValue;
using rules::EOperationType;
using rules::RepunetProvider;

namespace
{

cloudutils::CloudData repunetTestData(std::optional<std::uint32_t> status, std::optional<std::uint32_t> reputation,
                                      std::optional<std::uint64_t> volume = std::nullopt,
                                      std::optional<std::uint32_t> age = std::nullopt)
{
    cloudutils::CloudData data;
    data.status = status;
    data.reputation = reputation;
    data.volume = volume;
    data.age = age;
    return data;
}

DllLoadEvent repunetTestLoad(const utils::UniqueModuleIdentifier& module)
{
    return DllLoadEvent(nullptr, utils::TimePoint{}, 0, events::FileTarget{}, module, false);
}

// Folds the provider's false return into nullopt, so one comparison covers both the value and its
// absence. A template because it reads RepunetProvider and ClientRepunetProvider alike.
template <class Provider>
std::optional<std::int64_t> repunetTestRead(Provider& provider, unsigned index)
{
    rules::PropertyTypeView<rules::PT_Integer> view;
    return provider.getProperty(index, &view) ? std::optional(view.value) : std::nullopt;
}

TEST(RepunetProviderTest, ScoreFollowsTheServiceStatus)
{
    struct Case
    {
        cloudutils::CloudData data;
        std::optional<std::int64_t> reputation;
        std::optional<std::int64_t> popularity;
        std::optional<std::int64_t> age;
    };
    // Status 1 gives 9 although the reputation is 7, and 128 and 129 give 1. Status 0 and 5 follow
    // the reputation, and the expected scores fit ten minus it: 10 - 7 = 3 and 10 - 12 = -2. A
    // missing status or a missing reputation leaves no score, while volume and age come through on
    // their own. The last age must widen from unsigned 32 bits to 4294967295, not turn into -1.
    const std::vector<Case> cases = {
        {repunetTestData(1, 7, 1000, 30), 9, 1000, 30},
        {repunetTestData(128, 7), 1, std::nullopt, std::nullopt},
        {repunetTestData(129, 2), 1, std::nullopt, std::nullopt},
        {repunetTestData(0, 7), 3, std::nullopt, std::nullopt},
        {repunetTestData(5, 12), -2, std::nullopt, std::nullopt},
        {repunetTestData(std::nullopt, 7, 5), std::nullopt, 5, std::nullopt},
        {repunetTestData(1, std::nullopt, std::nullopt, 0xFFFFFFFFu), std::nullopt, std::nullopt, 0xFFFFFFFFll},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        // A fresh cache and provider for each row, so no answer remembered from the row before can
        // be read.
        providertest::ProviderTestModuleCache cache;
        cache.reputations.emplace_back(sha1Module(1), cases[i].data);
        const DllLoadEvent load = repunetTestLoad(sha1Module(1));
        rulestest::FakeEvaluationCtx context;
        context.currentEvent = &load;
        RepunetProvider provider(cache);
        ASSERT_TRUE(provider.bind(context));
        EXPECT_EQ(repunetTestRead(provider, RepunetProvider::Reputation), cases[i].reputation);
        EXPECT_EQ(repunetTestRead(provider, RepunetProvider::Popularity), cases[i].popularity);
        EXPECT_EQ(repunetTestRead(provider, RepunetProvider::Age), cases[i].age);
        EXPECT_EQ(repunetTestRead(provider, 3), std::nullopt);
    }
}

TEST(RepunetProviderTest, CacheIsAskedOncePerModule)
{
    providertest::ProviderTestModuleCache cache;
    cache.reputations.emplace_back(sha256Module(2), repunetTestData(1, 0));
    const DllLoadEvent bySha256 = repunetTestLoad(sha256Module(2));
    const DllLoadEvent unknown = repunetTestLoad(sha1Module(3));
    const DllLoadEvent noHash = repunetTestLoad({});
    rulestest::FakeEvaluationCtx context;
    RepunetProvider provider(cache);

    // A load without a hash identifies no module: the bind fails, and the count of 1 below shows
    // that it put no question to the cache.
    context.currentEvent = &noHash;
    EXPECT_FALSE(provider.bind(context));

    context.currentEvent = &bySha256;
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(repunetTestRead(provider, RepunetProvider::Reputation), 9);
    // Reset ends the binding but not the remembered answer: binding to the same module again gives
    // 9 with the count still at 1.
    provider.reset();
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(repunetTestRead(provider, RepunetProvider::Reputation), 9);
    EXPECT_EQ(cache.reputationQuestions, 1);

    // A module without data stays without data until the module changes.
    context.currentEvent = &unknown;
    // No reset comes between the events here, so bind itself has to notice the new module and drop
    // the 9 of the earlier one.
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(repunetTestRead(provider, RepunetProvider::Reputation), std::nullopt);
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(repunetTestRead(provider, RepunetProvider::Popularity), std::nullopt);
    EXPECT_EQ(cache.reputationQuestions, 2);

    // A clone starts without a module, so it asks for the one it is bound to.
    context.currentEvent = &bySha256;
    // Only the latest module is remembered. Coming back to the first one is question 3, and the
    // clone's own is question 4.
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(repunetTestRead(provider, RepunetProvider::Reputation), 9);
    const std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
    auto& clone = static_cast<RepunetProvider&>(*copy);
    ASSERT_TRUE(clone.bind(context));
    EXPECT_EQ(repunetTestRead(clone, RepunetProvider::Reputation), 9);
    EXPECT_EQ(cache.reputationQuestions, 4);
}

TEST(RepunetProviderTest, ClientComponentJudgesTheRequestingProcessOfWmi)
{
    // The two processes get modules with different scores, 1 for the acting one and 9 for the
    // client, so each result shows whose module was judged. Swapped processes would swap both
    // numbers.
    providertest::ProviderTestModuleCache cache;
    cache.reputations.emplace_back(sha1Module(4), repunetTestData(128, 0));
    cache.reputations.emplace_back(sha1Module(5), repunetTestData(1, 0));
    auto acting = std::make_shared<ProcessInfo>();
    acting->imageIdentity = sha1Module(4);
    auto client = std::make_shared<ProcessInfo>();
    client->imageIdentity = sha1Module(5);
    events::WmiQueryEvent query(acting, utils::TimePoint{});
    query.clientProcess = client;
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &query;
    context.process = acting.get();

    RepunetProvider repunet(cache);
    rules::ClientRepunetProvider clientRepunet(cache);
    ASSERT_TRUE(repunet.bind(context));
    ASSERT_TRUE(clientRepunet.bind(context));
    EXPECT_EQ(repunetTestRead(repunet, RepunetProvider::Reputation), 1);
    EXPECT_EQ(repunetTestRead(clientRepunet, RepunetProvider::Reputation), 9);
    EXPECT_EQ(clientRepunet.componentName(), u"ClientRepunet");
    EXPECT_EQ(clientRepunet.propertyCount(), 3u);
}

TEST(RepunetProviderTest, RuleConditionsOnTheLoadedModule)
{
    providertest::ProviderTestModuleCache cache;
    // Status 0 with reputation 8 scores 10 - 8 = 2, which is below 3. The volume 12 is below 100,
    // while the age 400 is not below 365, so the third condition must not hold.
    cache.reputations.emplace_back(sha1Module(6), repunetTestData(0, 8, 12, 400));
    providertest::ProviderTestSite site;
    site.add(rules::createRepunetProvider(cache));
    site.add(rules::createClientRepunetProvider(cache));
    const auto low = site.operationCondition(
        "LoadDLL", "<condition component='repunet' property='reputation' condition='less' value='3'/>");
    const auto rare = site.operationCondition(
        "LoadDLL", "<condition component='Repunet' property='Popularity' condition='less' value='100'/>");
    const auto young = site.operationCondition(
        "LoadDLL", "<condition component='ClientRepunet' property='Age' condition='less' value='365'/>");
    const DllLoadEvent load = repunetTestLoad(sha1Module(6));
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &load;
    context.operation = EOperationType::LoadDLL;
    EXPECT_EQ(site.table[low]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(site.table[rare]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(site.table[young]->evaluate(context).value, ConditionValue::False);
}

// One database serves the whole suite, since the tests only read its rows, while each test gets
// its own cache and site. The cache stays empty, so what is selected comes from the stored columns
// alone.
class RepunetProviderSqlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<providertest::StoredEventsDatabase>();
        // Module 100 has reputation 2, popularity 50 and age 10; module 101 has 8, 5000 and 900;
        // module 102 has nulls, which no comparison selects. Process 1 runs module 100, processes
        // 2 and 3 run module 101.
        database->execute("INSERT INTO modules VALUES (100, 2, 50, 10), (101, 8, 5000, 900), (102, NULL, NULL, NULL)");
        database->execute("INSERT INTO processes VALUES (1, 7, 3, 100), (2, 7, NULL, 101), (3, 7, NULL, 101)");
        // 40: process 1 injects into process 2; 41: process 2 loads module 100; 42: process 3 loads module 102.
        database->execute("INSERT INTO events (eventId, client, process, targetProcess) VALUES "
                          "(40, 7, 1, 2), (41, 7, 2, NULL), (42, 7, 3, NULL)");
        database->execute("INSERT INTO events_additional_module VALUES (41, 100), (42, 102)");
    }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        site.add(rules::createRepunetProvider(cache));
        site.add(rules::createClientRepunetProvider(cache));
    }

    static inline std::unique_ptr<providertest::StoredEventsDatabase> database;
    providertest::ProviderTestModuleCache cache;
    providertest::ProviderTestSite site;
};

TEST_F(RepunetProviderSqlTest, StoredModuleColumnsOfTheEvaluatedModule)
{
    const std::string reputationBelow5 =
        "<condition component='Repunet' property='Reputation' condition='less' value='5'/>";
    const std::string reputationAbove5 =
        "<condition component='Repunet' property='Reputation' condition='greater' value='5'/>";
    const auto process = site.processCondition(reputationBelow5);
    // Event 40 runs in process 1, whose module has 2. The events carry no opcode and the operation
    // chooses the joins, not the rows, so an injection can be selected under CreateProcess.
    EXPECT_EQ(database->select(site, process, EOperationType::CreateProcess, rules::SqlConditionScope_EventProcess),
              (std::set<long long>{40}));
    // Process 1 is the only one with a value in its third column, naming process 3, whose module
    // has 8, so no parent is below 5.
    EXPECT_EQ(database->select(site, process, EOperationType::CreateProcess, rules::SqlConditionScope_ParentProcess),
              (std::set<long long>{}));
    // For a load the module comes from events_additional_module: event 41 leads to 2, event 42 to
    // a null, and event 40 has no row there.
    EXPECT_EQ(database->select(site, site.operationCondition("LoadDLL", reputationBelow5), EOperationType::LoadDLL),
              (std::set<long long>{41}));
    EXPECT_EQ(database->select(site, site.operationCondition("CreateProcess", reputationBelow5),
                               EOperationType::CreateProcess),
              (std::set<long long>{40}));
    // An injection is judged by its target: event 40 acts from module 100 but hits process 2,
    // whose module has 8. Judging the acting process would give 41 and 42 instead.
    EXPECT_EQ(database->select(site, site.operationCondition("CodeInjection", reputationAbove5),
                               EOperationType::CodeInjection),
              (std::set<long long>{40}));
    EXPECT_EQ(database->select(site,
                               site.operationCondition("LoadDLL", "<condition component='Repunet' "
                                                                  "property='Popularity' condition='greater' "
                                                                  "value='10'/>"),
                               EOperationType::LoadDLL),
              (std::set<long long>{41}));
    EXPECT_EQ(database->select(site,
                               site.operationCondition("CreateProcess", "<condition component='Repunet' property='Age' "
                                                                        "condition='greater' value='100'/>"),
                               EOperationType::CreateProcess),
              (std::set<long long>{41, 42}));
}

TEST_F(RepunetProviderSqlTest, JoinsFollowTheOperationAndOnlyRepunetTranslates)
{
    auto& context = database->context;
    context.setConditionScope(rules::SqlConditionScope_Operation);
    rules::RepunetProviderSQLTranslator translator(context);
    // Order matters: the second join takes moduleId from the table that the first one brings in.
    EXPECT_EQ(translator.getPropertyTableJoinStatement(RepunetProvider::Reputation, EOperationType::LoadDLL),
              (std::vector<std::string>{
                  "LEFT JOIN events_additional_module ON (events_additional_module.eventId = events.eventId)",
                  "LEFT JOIN modules AS event_additional_module_modules ON "
                  "(event_additional_module_modules.moduleId = events_additional_module.moduleId)"}));
    EXPECT_EQ(sqltest::refusal([&] {
                  (void)translator.getPropertyConditionStatement(
                      3, [](const rules::SQLPropertyAccessStatement&) { return std::string(); },
                      EOperationType::LoadDLL);
              }),
              "RepunetProviderSQLTranslator::getPropertyConditionStatement unsupported translation");

    // The condition compiles, since the component is known to the site; the refusal comes only
    // when it is converted.
    const auto client = site.operationCondition(
        "LoadDLL", "<condition component='ClientRepunet' property='Reputation' condition='less' value='5'/>");
    EXPECT_EQ(sqltest::refusal([&] {
                  (void)site.table[client]->convertToSqlStatements(site.table, EOperationType::LoadDLL, &context);
              }),
              "Translator for provider ClientRepunet is not implemented!");
}

}  // namespace
