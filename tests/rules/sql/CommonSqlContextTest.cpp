// The translation context of rule matching: macro expansion over the shipped catalogue, the switches
// and the client column, and a translated condition run through the context on a real MariaDB.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include <boost/uuid/string_generator.hpp>
#include <fmt/format.h>

#include "db/Connection.h"
#include "db/groups/IGroupsRoot.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "rules/conditions/PropertyType.h"
#include "rules/sql/CommonSqlContext.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlConditionsJoin.h"
#include "support/FakeTreeNode.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "tests/rules/sql/IpNetworks.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"
#include "tests/support/RealTime.h"

// A named namespace: the folder's tests are compiled together and share their anonymous one.
namespace commonsqlcontexttest
{

using rules::CommonSqlContext;
using rules::PropertyType;
using sqltest::ipV6Network;
using Op = rules::EComparisonOperator;

std::filesystem::path statementsFolder()
{
    // The tests read the catalogue in the source tree itself, so a change to a macro's text there
    // changes what the expansion cases below must expect.
    return std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements";
}

// A groups manager whose root the test sets, counting how often it is asked.
class RootedGroupsManager : public groups::IGroupsRoot
{
public:
    // Stays null until a test sets it. A null root is a case of its own, for which the context's
    // rootGroupId() has to throw.
    groups::INodePtr root;
    // Shows whether the context keeps a root between calls: two calls of rootGroupId() must raise
    // this by two.
    int rootRequests = 0;

    groups::INodePtr getRoot() override
    {
        ++rootRequests;
        return root;
    }
};

class CommonSqlContextTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, and the contexts take the addresses of the
    // handlers, the connection and the groups manager. The contexts therefore have to stay last.
    dbc::SqlStatementsHandler mySql{dbc::EDbmsType_MySQL, statementsFolder()};
    dbc::SqlStatementsHandler sqlServer{dbc::EDbmsType_MicrosoftSQL, statementsFolder()};
    sqltest::SqlServerQuotingConnection connection;
    RootedGroupsManager groupsManager;
    // Both contexts share one connection and one groups manager but differ in catalogue, process
    // depth and prefix, so values mixed up between them would show in the checks.
    CommonSqlContext mySqlContext{&mySql, &connection, &groupsManager, 2000, "rule_matching_7"};
    CommonSqlContext sqlServerContext{&sqlServer, &connection, &groupsManager, 15, "search_3"};
};

TEST_F(CommonSqlContextTest, MacrosExpandThroughTheCatalogueOfEachDatabase)
{
    struct Case
    {
        const char* text;
        const char* mySql;
        const char* sqlServer;
    };
    // A single LIMIT argument is the row count with offset 0, while two are offset and count, so
    // {10,20} skips 10 rows and returns up to 20. STRLEN drops a braced argument, which is why
    // "#STRLEN{b}" leaves only the function name. In "##LIMIT{1}" the first # starts no name and
    // stays as text, and the macro begins at the second.
    const Case cases[] = {
        {"#TEMP.TABLE{x}", "x", "#x"},
        {"#LIMIT{5}", "LIMIT 0, 5", "OFFSET 0 ROWS FETCH NEXT 5 ROWS ONLY"},
        {"#LIMIT{10,20}", "LIMIT 10, 20", "OFFSET 10 ROWS FETCH NEXT 20 ROWS ONLY"},
        {"#FUNCTION.CALL{fnGetAmsiScript}(events.eventId)", "fnGetAmsiScript(events.eventId)",
         "dbo.fnGetAmsiScript(events.eventId)"},
        // Without braces STRLEN is the bare function name; the parenthesised argument stays.
        {"#STRLEN(lines.cmdLineData) > 3", "CHAR_LENGTH(lines.cmdLineData) > 3", "LEN(lines.cmdLineData) > 3"},
        // Nested braces belong to the argument, which is itself expanded first.
        {"#FUNCTION.CALL{f{x}}", "f{x}", "dbo.f{x}"},
        {"#FUNCTION.CALL{f_#TEMP.TABLE{t}}()", "f_t()", "dbo.f_#t()"},
        // An unknown macro keeps its name and braces; the macros inside are expanded.
        {"#OTHER{a #STRLEN{b} c}", "#OTHER{a CHAR_LENGTH c}", "#OTHER{a LEN c}"},
        {"#OTHER{a{#LIMIT{2}}}", "#OTHER{a{LIMIT 0, 2}}", "#OTHER{a{OFFSET 0 ROWS FETCH NEXT 2 ROWS ONLY}}"},
        // Unknown names, other catalogue macros, lower case and format placeholders stay as written.
        {"#OTHER x", "#OTHER x", "#OTHER x"},
        {"#UTC.TIMESTAMP", "#UTC.TIMESTAMP", "#UTC.TIMESTAMP"},
        {"#limit{5} #Limit{5}", "#limit{5} #Limit{5}", "#limit{5} #Limit{5}"},
        {"x & {1:#x} = {0}", "x & {1:#x} = {0}", "x & {1:#x} = {0}"},
        {"# ## #1", "# ## #1", "# ## #1"},
        {"##LIMIT{1}#STRLEN#STRLEN", "#LIMIT 0, 1CHAR_LENGTHCHAR_LENGTH",
         "#OFFSET 0 ROWS FETCH NEXT 1 ROWS ONLYLENLEN"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        // All rows share these two checks, so the input is streamed into the failure message to
        // tell which row broke.
        EXPECT_EQ(mySqlContext.expandMacros(c.text), c.mySql) << c.text;
        EXPECT_EQ(sqlServerContext.expandMacros(c.text), c.sqlServer) << c.text;
    }
}

TEST_F(CommonSqlContextTest, AnOpeningBraceThatIsNeverClosedLeavesTheRestAsWritten)
{
    // Long enough to make a backtracking brace pattern give up and throw.
    const std::string tail(5000, 'a');
    EXPECT_EQ(mySqlContext.expandMacros("#OTHER{" + tail), "#OTHER{" + tail);
    // The inner pair of braces closes but the outer one does not, so "#OTHER{" stays plain text.
    // The scan must still go on behind it: the LIMIT at the end is expanded as usual.
    EXPECT_EQ(mySqlContext.expandMacros("#OTHER{{" + tail + "} #LIMIT{3}"), "#OTHER{{" + tail + "} LIMIT 0, 3");
    // A known macro whose brace is not closed has no argument: the brace is plain text after it.
    EXPECT_EQ(sqlServerContext.expandMacros("#TEMP.TABLE{" + tail), "#{" + tail);
}

// In events mode the scope has no influence, not even an undefined one such as 9. In processes
// mode the scope picks the table alias. A scope without a process, or an unknown mode, gives an
// empty string instead of an exception, so a caller has to check for it before building a
// condition.
TEST_F(CommonSqlContextTest, ClientColumnFollowsModeAndScope)
{
    struct Case
    {
        // Plain integers rather than enumerators, so that rows can carry values outside the named
        // constants, such as mode 2 or scope -1.
        std::int32_t mode;
        std::int32_t scope;
        const char* column;
    };
    const Case cases[] = {
        {rules::SqlTranslationMode_Events, rules::SqlConditionScope_EventProcess, "events.client"},
        {rules::SqlTranslationMode_Events, rules::SqlConditionScope_ParentProcess, "events.client"},
        {rules::SqlTranslationMode_Events, rules::SqlConditionScope_Operation, "events.client"},
        {rules::SqlTranslationMode_Events, 9, "events.client"},
        {rules::SqlTranslationMode_Processes, rules::SqlConditionScope_EventProcess, "event_processes.clientId"},
        {rules::SqlTranslationMode_Processes, rules::SqlConditionScope_ParentProcess,
         "parent_event_processes.clientId"},
        {rules::SqlTranslationMode_Processes, rules::SqlConditionScope_Operation, ""},
        {rules::SqlTranslationMode_Processes, -1, ""},
        {2, rules::SqlConditionScope_EventProcess, ""},
    };
    // The defaults have to be checked before the loop, which overwrites both switches. Later tests
    // are not affected, as GoogleTest builds a new fixture for each one.
    EXPECT_EQ(mySqlContext.mode(), rules::SqlTranslationMode_Events);
    EXPECT_EQ(mySqlContext.conditionScope(), rules::SqlConditionScope_EventProcess);
    for (const Case& c : cases)
    {
        mySqlContext.setMode(c.mode);
        mySqlContext.setConditionScope(c.scope);
        EXPECT_EQ(mySqlContext.mode(), c.mode);
        EXPECT_EQ(mySqlContext.conditionScope(), c.scope);
        EXPECT_EQ(mySqlContext.clientColumn(), c.column) << c.mode << "/" << c.scope;
    }
}

TEST_F(CommonSqlContextTest, HandsOutWhatItWasGivenAndAsksForTheRootEachTime)
{
    // Addresses are compared because the context must hand back the very objects it was given, not
    // equal copies.
    EXPECT_EQ(&mySqlContext.statementsHandler(), &mySql);
    EXPECT_EQ(&mySqlContext.connection(), &connection);
    EXPECT_EQ(mySqlContext.maxProcessDepth(), 2000);
    EXPECT_EQ(mySqlContext.namePrefix(), "rule_matching_7");
    EXPECT_EQ(sqlServerContext.maxProcessDepth(), 15);
    EXPECT_EQ(sqlServerContext.namePrefix(), "search_3");

    // The root is exchanged between two calls. A cached root would still answer 1 the second time,
    // and the request count would stay at 1.
    groupsManager.root = std::make_shared<vqtest::FakeTreeNode>(1, da::NodeInfo{});
    EXPECT_EQ(mySqlContext.rootGroupId(), 1u);
    groupsManager.root = std::make_shared<vqtest::FakeTreeNode>(42, da::NodeInfo{});
    EXPECT_EQ(mySqlContext.rootGroupId(), 42u);
    EXPECT_EQ(groupsManager.rootRequests, 2);

    // A missing root and a missing groups manager are both reported only when the root id is asked
    // for, so a context without groups can still be built. A null handler or connection is refused
    // by the constructor, with a different exception type.
    groupsManager.root = nullptr;
    EXPECT_THROW(mySqlContext.rootGroupId(), std::runtime_error);
    CommonSqlContext withoutGroups{&mySql, &connection, nullptr, 1, "x"};
    EXPECT_THROW(withoutGroups.rootGroupId(), std::runtime_error);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_THROW((CommonSqlContext{nullptr, &connection, &groupsManager, 1, "x"}), std::invalid_argument);
    EXPECT_THROW((CommonSqlContext{&mySql, nullptr, &groupsManager, 1, "x"}), std::invalid_argument);
}

TEST(CommonSqlContextHelpersTest, UuidLiteralIsItsHexDigitsInQuotes)
{
    // Expected values from Python's uuid module: "'" + UUID(text).hex + "'".
    const boost::uuids::string_generator parse;
    // The bytes keep the order of the written text: the first group 6F9619FF becomes 6f9619ff,
    // with no swapping of its bytes. Dashes are dropped and the digits are lower case.
    EXPECT_EQ(sql_common::uuidToSqlHexLiteral(parse("6F9619FF-8B86-D011-B42D-00C04FC964FF")),
              "'6f9619ff8b86d011b42d00c04fc964ff'");
    // Each byte keeps both of its digits even when it is zero, so the literal has 32 digits
    // whatever the value.
    EXPECT_EQ(sql_common::uuidToSqlHexLiteral(boost::uuids::uuid{}), "'00000000000000000000000000000000'");
}

class CommonSqlContextOnMariaDbTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so the costly schema is created a single time and tests share
    // its state. The database must exist before the schema goes in, and the connection needs the
    // settings, the driver and the reporter.
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("sqlctx");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
        reporter = std::make_unique<vqtest::RecordingReporter>(0);
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
        connection = driver->createConnection(database->settings(), *reporter, vqtest::realTime());
        catalogue = vqtest::shippedMySqlCatalogue();
    }
    static void TearDownTestSuite()
    {
        // The connection goes first, while the driver that made it and the server database it uses
        // still exist. The reporter is not reset here, so it outlives the connection that was
        // created with it.
        connection.reset();
        driver.reset();
        catalogue.reset();
        database.reset();
    }

    static inline std::unique_ptr<vqtest::RecordingReporter> reporter;
    static inline std::unique_ptr<vqtest::MariaDbDatabase> database;
    static inline std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    static inline std::unique_ptr<dbc::Connection> connection;
    static inline std::unique_ptr<dbc::SqlStatementsHandler> catalogue;
};

TEST_F(CommonSqlContextOnMariaDbTest, TranslatedConditionsSelectTheirRowsThroughTheContext)
{
    RootedGroupsManager groupsManager;
    CommonSqlContext context{catalogue.get(), connection.get(), &groupsManager, 2000, "rule_matching_12"};
    // Processes mode with the parent scope makes clientColumn() return
    // "parent_event_processes.clientId". The query below has to use that same alias for its table.
    context.setMode(rules::SqlTranslationMode_Processes);
    context.setConditionScope(rules::SqlConditionScope_ParentProcess);

    // The table is named after the context's prefix, as the generated objects of a task are.
    const auto create = context.ruleMatchingRequest(
        fmt::format("CREATE TABLE #TEMP.TABLE{{{}_rows}} (id INT PRIMARY KEY, clientId INT, ip VARCHAR(64), "
                    "txt VARCHAR(100)) DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci",
                    context.namePrefix()));
    // The doubled braces in the format string come out of fmt as single ones, giving
    // "#TEMP.TABLE{rule_matching_12_rows}", which the MySQL catalogue turns into the bare name.
    // The request carries the id of the statement RULE_MATCHING_TASK.
    EXPECT_EQ(create.statementId, static_cast<std::int32_t>(dbc::sqlStatement<"RULE_MATCHING_TASK">()));
    connection->createStatement()->execute(create);
    // Rows 1, 5 and 6 meet all three conditions, and each other row fails exactly one: 2 and 7 lie
    // outside fe80::/64, 3 belongs to client 4 and 4 has another text. Rows 1 and 6 match "alpha"
    // only because the table's collation ignores case.
    connection->createStatement()->execute(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(),
                        "INSERT INTO rule_matching_12_rows VALUES (1, 3, 'fe80::1', 'Alpha'), "
                        "(2, 3, '10.0.0.1', 'alpha'), (3, 4, 'fe80::2', 'alpha'), (4, 3, 'fe80::3', 'beta'), "
                        "(5, 3, 'fe80::4', 'alpha'), (6, 3, 'fe80::5', 'ALPHA'), (7, 3, 'fe81::1', 'alpha')"));

    const std::string alias = "parent_event_processes";
    const std::string network = PropertyType<rules::PT_IpAddressV6>::toSqlComparator(
        ipV6Network("fe80::", 64), Op::Is,
        rules::SQLPropertyAccessStatement{rules::IpV6Access{alias + ".ip"}, &context});
    const std::string text = PropertyType<rules::PT_String>::toSqlComparator(
        u"alpha", Op::Is,
        rules::SQLPropertyAccessStatement{rules::CaseInsensitiveTextAccess{alias + ".txt", ""}, &context});
    const std::string client = fmt::format("{} = 3", context.clientColumn());

    // The frame is expanded before the translated conditions go in, so no value is ever read as a macro.
    const auto frame = context.ruleMatchingRequest(
        "SELECT {0}.id FROM #TEMP.TABLE{rule_matching_12_rows} AS {0} WHERE {1} ORDER BY {0}.id #LIMIT{{2},{3}}");
    // The frame was not passed through fmt before its expansion, so in "#LIMIT{{2},{3}}" the outer
    // braces belong to the macro and the inner ones are its arguments. The result is "LIMIT {2},
    // {3}", whose placeholders are filled here with offset and count. fmt::runtime is needed
    // because the text is known only at run time.
    const auto run = [&](int offset, int count) {
        const dbc::SqlRequest query(dbc::sqlStatement<"RULE_MATCHING_TASK">(),
                                    fmt::format(fmt::runtime(frame.text), alias,
                                                sql_common::joinConditionsAnd({network, text, client}), offset, count));
        auto rows = connection->createStatement()->executeQuery(query);
        // A set loses the order of the rows, so the sorting shows only through which ids a limit
        // lets pass.
        std::set<int> ids;
        while (rows->next())
            ids.insert(rows->getInt32(0));
        return ids;
    };
    EXPECT_EQ(run(0, 100), (std::set<int>{1, 5, 6}));
    // Of the sorted matches 1, 5 and 6, offset 1 skips the first and leaves two. Offset 3 lies
    // behind the last match and gives an empty result, not an error.
    EXPECT_EQ(run(1, 2), (std::set<int>{5, 6}));
    EXPECT_EQ(run(0, 1), (std::set<int>{1}));
    EXPECT_EQ(run(3, 10), (std::set<int>{}));
}

}  // namespace commonsqlcontexttest
