/*
 * Checks that computer properties reach rule conditions by two routes: read live from the groups
 * manager, and translated to SQL over stored events. The first fixture binds a provider to a
 * computer node and counts the requests made to a fake manager, which shows when a record is kept
 * and when it is fetched again. The second fixture compiles conditions through a test site and
 * runs their SQL on a database shared by its tests, where the rows alone decide the result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/SystemInfoProvider.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "tests/rules/providers/ProviderTestSite.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

using rules::ConditionValue;
using rules::EOperationType;
using rules::SystemInfoProvider;

namespace
{

// Machine data and tags by computer id, counting how often each is asked for.
class SystemInfoTestGroups final : public vqtest::FakeGroupsManager
{
public:
    // The call is counted before the lookup, so a request for an unknown computer counts too.
    std::optional<da::GroupMachineInfo> getMachineData(int machineId) override
    {
        ++dataRequests;
        return FakeGroupsManager::getMachineData(machineId);
    }
    std::optional<std::set<std::u16string>> getMachineTags(int machineId) override
    {
        ++tagRequests;
        const auto found = tags.find(machineId);
        // An id without an entry gives no value, which differs from an entry holding an empty set.
        return found == tags.end() ? std::nullopt : std::optional(found->second);
    }

    std::map<int, std::set<std::u16string>> tags;
    int dataRequests = 0;
    int tagRequests = 0;
};

// The server argument lands in supportsNetworkIsolation, the field that the provider gives out as
// IsServer: computer 7 is made with true and reads back true.
da::GroupMachineInfo systemInfoTestRecord(std::int32_t family, std::int32_t architecture, std::string version,
                                          bool server)
{
    da::GroupMachineInfo info;
    info.osFamily = family;
    info.osArchitecture = architecture;
    info.osVersion = std::move(version);
    info.supportsNetworkIsolation = server;
    return info;
}

// Makes a new node object on each call, even for an id used before; the caching test relies on
// this to present computer 7 as a different computer.
std::shared_ptr<groups::INode> systemInfoTestComputer(int id)
{
    return std::make_shared<vqtest::FakeTreeNode>(id, da::NodeInfo(u"pc", {}));
}

class SystemInfoProviderTest : public ::testing::Test
{
protected:
    // Computer 7 has a record and tags, computer 8 a record without tags. Other ids are unknown
    // until a test adds them.
    SystemInfoProviderTest()
    {
        groupsManager.machineData[7] = systemInfoTestRecord(2, 1, "Ubuntu 22.04.3 LTS", true);
        groupsManager.machineData[8] = systemInfoTestRecord(0, 0, "Windows 10 Pro", false);
        groupsManager.tags[7] = {u"finance", u"linux-fleet"};
    }

    // Returns nothing both when the property has no value and when it is not an integer, as with
    // Tags.
    std::optional<std::int64_t> number(unsigned index)
    {
        rules::PropertyTypeView<rules::PT_Integer> view;
        return provider.getProperty(index, &view) ? std::optional(view.value) : std::nullopt;
    }
    std::optional<std::u16string> version()
    {
        // The text is copied out of the view, so the result stays valid when the provider is bound
        // to another computer.
        rules::PropertyTypeView<rules::PT_String> view;
        return provider.getProperty(SystemInfoProvider::SystemVersion, &view)
                   ? std::optional(std::u16string(view.value))
                   : std::nullopt;
    }
    std::optional<bool> server()
    {
        rules::PropertyTypeView<rules::PT_Bool> view;
        return provider.getProperty(SystemInfoProvider::IsServer, &view) ? std::optional(view.value) : std::nullopt;
    }
    std::optional<std::set<std::u16string>> tags()
    {
        rules::PropertyTypeView<rules::PT_StringsSet> view;
        if (!provider.getProperty(SystemInfoProvider::Tags, &view))
            return std::nullopt;
        return std::set<std::u16string>(view.value.begin(), view.value.end());
    }

    // Declared before the provider, which is constructed from it and still uses it when a property
    // is read.
    SystemInfoTestGroups groupsManager;
    SystemInfoProvider provider{groupsManager};
    rulestest::FakeEvaluationCtx context;
};

TEST_F(SystemInfoProviderTest, ReadsTheComputerFromTheGroupsManager)
{
    context.node = systemInfoTestComputer(7);
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(number(SystemInfoProvider::SystemType), 2);
    EXPECT_EQ(number(SystemInfoProvider::SystemArchitecture), 1);
    // Kept lower-cased: rule values are lower-cased when the rule is compiled.
    EXPECT_EQ(version(), u"ubuntu 22.04.3 lts");
    EXPECT_EQ(server(), true);
    EXPECT_EQ(tags(), (std::set<std::u16string>{u"finance", u"linux-fleet"}));
    EXPECT_EQ(number(SystemInfoProvider::Tags), std::nullopt);
    // Type, architecture, version and server flag were read with a single request, so the record
    // is kept between reads.
    EXPECT_EQ(groupsManager.dataRequests, 1);

    // The record follows the computer, not the event.
    provider.reset();
    ASSERT_TRUE(provider.bind(context));
    context.node = systemInfoTestComputer(7);  // another node object of the same id is another computer
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(server(), true);
    // The count goes from 1 to 2 with the one read above: the new node object causes a fresh
    // request although its id is still 7, while the reset and the binds add none themselves.
    EXPECT_EQ(groupsManager.dataRequests, 2);
    // The clone is taken while the provider holds the record of computer 7, before the original
    // moves on to computer 8.
    const std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
    context.node = systemInfoTestComputer(8);
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(version(), u"windows 10 pro");
    EXPECT_EQ(server(), false);
    EXPECT_EQ(tags(), std::nullopt);
    EXPECT_EQ(groupsManager.dataRequests, 3);
    rules::PropertyTypeView<rules::PT_Bool> copied;
    // The copy still answers true for computer 7 while the original now says false for computer 8.
    // The count stays at 3, so the record went along with the clone.
    EXPECT_TRUE(static_cast<SystemInfoProvider&>(*copy).getProperty(SystemInfoProvider::IsServer, &copied));
    EXPECT_TRUE(copied.value);
    EXPECT_EQ(groupsManager.dataRequests, 3);
}

TEST_F(SystemInfoProviderTest, UnknownComputerHasNoValuesAndIsAskedAgain)
{
    context.node = systemInfoTestComputer(99);
    // Binding succeeds for an unknown computer as well; that nothing is known shows only when a
    // property is read.
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(number(SystemInfoProvider::SystemType), std::nullopt);
    EXPECT_EQ(version(), std::nullopt);
    EXPECT_EQ(tags(), std::nullopt);
    EXPECT_EQ(tags(), std::nullopt);
    // Two reads of record properties made two requests, and two reads of the tags made two more of
    // their own kind: a failed lookup is not remembered.
    EXPECT_EQ(groupsManager.dataRequests, 2);
    EXPECT_EQ(groupsManager.tagRequests, 2);
    // The record appears after the bind, and the next read finds it without binding again. If
    // failures were kept, the computer would stay unknown.
    groupsManager.machineData[99] = systemInfoTestRecord(1, 1, "macOS 14", false);
    EXPECT_EQ(number(SystemInfoProvider::SystemType), 1);

    // Without any computer there is nothing to read.
    context.node.reset();
    // Even without a node the bind succeeds, and the properties simply have no value.
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(server(), std::nullopt);
}

TEST_F(SystemInfoProviderTest, NamedValuesAndRuleConditions)
{
    struct Case
    {
        const char* property;
        const char* value;
        std::string error;  // empty: compiles
        ConditionValue onLinux64;
    };
    // Several names may stand for one value, and case does not count: amd64 and x86-64 both match
    // the architecture 1 of computer 7. Names belong to their property, so amd64 is refused for
    // SystemType. Where an error is expected, the last column is not used.
    const std::vector<Case> cases = {
        {"SystemArchitecture", "amd64", "", ConditionValue::True},
        {"SystemArchitecture", "X86", "", ConditionValue::False},
        {"SystemArchitecture", "x86-64", "", ConditionValue::True},
        {"SystemArchitecture", "ARM", "\"ARM\" is not a valid value for the property SystemArchitecture",
         ConditionValue::False},
        {"SystemType", "macOsx", "", ConditionValue::False},
        {"SystemType", "OSX", "", ConditionValue::False},
        {"SystemType", "LINUX", "", ConditionValue::True},
        {"SystemType", "amd64", "\"amd64\" is not a valid value for the property SystemType", ConditionValue::False},
        {"SystemVersion", "Ubuntu 22.04.3 LTS", "", ConditionValue::True},
        {"IsServer", "true", "", ConditionValue::True},
    };
    providertest::ProviderTestSite site;
    std::vector<std::u16string> rejected;
    site.providers = rules::PropertiesProviderSet::fromFactories(
        rules::computerPropertiesProviderFactories(groupsManager), rejected);
    ASSERT_TRUE(rejected.empty());
    // A borrowed pointer to the provider that the compiled conditions use; it belongs to the set
    // in the site. It is found by the lower-case name, although rules write SystemInfo.
    auto* shared = static_cast<SystemInfoProvider*>(site.providers.find(u"systeminfo"));
    context.node = systemInfoTestComputer(7);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.property) + " " + c.value);
        rules::ConditionId id = 0;
        const std::string error = site.compile(std::string("<process><condition component='SystemInfo' property='") +
                                                   c.property + "' condition='is' value='" + c.value + "'/></process>",
                                               id);
        EXPECT_EQ(error, c.error);
        // The id refers to a compiled condition only when there was no error, so the table must
        // not be read after a refusal.
        if (error.empty())
        {
            EXPECT_EQ(site.table[id]->evaluate(context).value, c.onLinux64);
        }
    }
    rules::PropertyTypeValue<rules::PT_Integer> value;
    EXPECT_TRUE(shared->parseNamedValue(SystemInfoProvider::SystemType, u"apple", value));
    EXPECT_EQ(value.value, 1);
    // Tags is not offered, yet it can be read from a bound provider, and the SQL tests below still
    // compile a condition on it.
    EXPECT_FALSE(shared->isPropertyOffered(SystemInfoProvider::Tags));
    EXPECT_TRUE(shared->isPropertyOffered(SystemInfoProvider::IsServer));
}

class SystemInfoProviderSqlTest : public ::testing::Test
{
protected:
    // The database is built once for the suite because setting it up is costly next to a query.
    // The tests only select from it, so they do not disturb each other's rows.
    static void SetUpTestSuite()
    {
        database = std::make_unique<providertest::StoredEventsDatabase>();
        database->execute("INSERT INTO os_descriptions VALUES (1, 'Ubuntu 22.04.3 LTS'), (2, 'Windows Server 2022')");
        // The values after the id are type, architecture, server flag and the id of the system
        // description. Computer 7 is thus type 2, not a server, with the Ubuntu text; computer 8
        // is a server with the Windows text.
        database->execute("INSERT INTO clients VALUES (7, 2, 1, 0, 1), (8, 0, 1, 1, 2)");
        // Process 1 on computer 7 is started by process 2 on computer 8 (a tree only tests make).
        database->execute("INSERT INTO processes VALUES (1, 7, 2, NULL), (2, 7, NULL, NULL), (3, 8, NULL, NULL)");
        // Event 30 comes from process 1, which has process 2 as its parent. Event 31 comes from
        // process 3, which has no parent, so a condition on the parent can select only event 30.
        database->execute("INSERT INTO events (eventId, client, process) VALUES (30, 7, 1), (31, 8, 3)");
    }
    // Releases the database while the test run is still active and does not leave it to the
    // destruction of static objects.
    static void TearDownTestSuite() { database.reset(); }

    // The provider must be in the site before a condition is compiled. The fake manager gets no
    // machine data here, so a match can come only from the tables.
    void SetUp() override { site.add(rules::createSystemInfoProvider(groupsManager)); }

    rules::ConditionId condition(const std::string& property, const std::string& op, const std::string& value)
    {
        return site.processCondition("<condition component='SystemInfo' property='" + property + "' condition='" + op +
                                     "' value='" + value + "'/>");
    }

    static inline std::unique_ptr<providertest::StoredEventsDatabase> database;
    SystemInfoTestGroups groupsManager;
    providertest::ProviderTestSite site;
};

TEST_F(SystemInfoProviderSqlTest, PropertiesSelectTheComputersOfTheProcesses)
{
    const auto process = rules::SqlConditionScope_EventProcess;
    // Linux becomes 2 before it reaches the SQL, and only computer 7 is stored with that type.
    EXPECT_EQ(database->select(site, condition("SystemType", "is", "Linux"), EOperationType::CreateProcess, process),
              (std::set<long long>{30}));
    // The stored text is "Windows Server 2022", so the upper-case search value matches only if the
    // comparison ignores case.
    EXPECT_EQ(database->select(site, condition("SystemVersion", "contains", "SERVER"), EOperationType::CreateProcess,
                               process),
              (std::set<long long>{31}));
    EXPECT_EQ(
        database->select(site, condition("SystemArchitecture", "is", "x64"), EOperationType::CreateProcess, process),
        (std::set<long long>{30, 31}));
    EXPECT_EQ(database->select(site, condition("IsServer", "is", "true"), EOperationType::CreateProcess, process),
              (std::set<long long>{31}));
    // On the parent the aliases are the parent's: only event 30 has a parent, on computer 7.
    EXPECT_EQ(database->select(site, condition("SystemType", "is", "Linux"), EOperationType::CreateProcess,
                               rules::SqlConditionScope_ParentProcess),
              (std::set<long long>{30}));
    auto& context = database->context;
    // The scope is kept in the context that the suite shares, so it is set anew before translating
    // and not taken over from an earlier query.
    context.setConditionScope(rules::SqlConditionScope_ParentProcess);
    // The value x is arbitrary, because this statement is not run; only its joins are examined.
    const rules::RuleSqlStatements parent = site.table[condition("SystemVersion", "is", "x")]->convertToSqlStatements(
        site.table, EOperationType::CreateProcess, &context);
    // Stops the test before joins[1] is read if the second join is absent.
    ASSERT_EQ(parent.joins.size(), 2u);
    // The description join uses parent_event_clients, the alias of the clients table, so the join
    // that introduces it has to come first. The prefix keeps the parent's tables apart from those
    // of the process itself.
    EXPECT_EQ(parent.joins[1], "INNER JOIN os_descriptions AS parent_event_os_descriptions ON "
                               "(parent_event_os_descriptions.id = parent_event_clients.osVersionId)");
}

TEST_F(SystemInfoProviderSqlTest, TagsAndOperationsHaveNoSqlForm)
{
    auto& context = database->context;
    // Returns the text with which a translation is refused. The scope is set inside the lambda,
    // because the context is shared and may still hold the one from the previous call.
    const auto translate = [&](rules::ConditionId id, rules::SqlConditionScope scope) {
        return sqltest::refusal([&] {
            context.setConditionScope(scope);
            (void)site.table[id]->convertToSqlStatements(site.table, EOperationType::CreateProcess, &context);
        });
    };
    // The condition compiles without trouble; the refusal comes only when its table join is asked
    // for.
    EXPECT_EQ(translate(condition("Tags", "contains", "finance"), rules::SqlConditionScope_EventProcess),
              "SystemInfoProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    // SystemType translates well for a process, so the operation scope alone causes this refusal.
    // The value is given as a plain number here and compiles without a name.
    EXPECT_EQ(translate(condition("SystemType", "is", "0"), rules::SqlConditionScope_Operation),
              "SystemInfoProviderSQLTranslator can not provide statements for operations!");
}

}  // namespace
