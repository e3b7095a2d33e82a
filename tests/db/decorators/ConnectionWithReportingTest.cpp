/*
 * Tests the decorator that logs what a connection and its statements do, steered by the
 * StatementsReporting settings. Most tests build a small rig of settings, recording reporter, fake
 * clock and scripted back end, run statements through the decorator and compare the logged lines
 * word for word. Settings take effect through onConfigChanged, which must come before the
 * statements are created. Statements are wrapped only if a switch asks for it, and values of
 * statements that carry passwords are masked. The last test repeats the path on a real MariaDB
 * server with cached statements.
 */
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "db/decorators/ConnectionWithReporting.h"
#include "db/decorators/DbTestSupport.h"
#include "db/mysql/DriverImpl.h"
#include "db/mysql/MySQLException.h"
#include "support/FakeTimeSource.h"
#include "support/MariaDbFixture.h"
#include "tests/support/RealTime.h"

namespace
{

using dbc::SqlRequest;

// The connection is declared last, so it is destroyed first, while the reporter and clock it was
// given still exist.
struct Reporting
{
    explicit Reporting(const std::string& ini)
        : configuration("[StatementsReporting]\n" + ini),
          backEnd(std::make_shared<dbtest::ScriptedConnection>()),
          connection(std::make_shared<dbc::ConnectionWithReporting>(backEnd, sink, time))
    {
        // Here the decorator is itself the outermost layer, so it is given its own address. A raw
        // pointer is passed, which leaves r.connection as the single owner.
        connection->setOuterConnection(connection.get());
        connection->onConfigChanged(*configuration);
    }

    // Also checks that each line was reported at Info level, so calling it is a test in itself.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto& [level, text] : sink.lines())
        {
            EXPECT_EQ(level, Info) << text;
            out.push_back(text);
        }
        return out;
    }
    std::string tag(char kind, int statementNumber) const
    {
        // Gives, for instance, (C3 S7) for plain statement 7 of connection 3; prepared statements
        // use P.
        return fmt::format("(C{} {}{})", connection->connectionNumber(), kind, statementNumber);
    }

    dbtest::TestConfiguration configuration;
    vqtest::RecordingReporter sink;
    vqtest::FakeTimeSource time;
    std::shared_ptr<dbtest::ScriptedConnection> backEnd;
    std::shared_ptr<dbc::ConnectionWithReporting> connection;
};

// The statement number the next reported statement gets is not known in advance: read it from the line.
int statementNumberIn(const std::string& line)
{
    // Without a match the result is 0 and the test is marked as failed, but goes on. The first
    // group holds the digits after S or P.
    std::smatch m;
    EXPECT_TRUE(std::regex_search(line, m, std::regex(R"(\(C\d+ [SP](\d+)\))"))) << line;
    return m.empty() ? 0 : std::stoi(m[1]);
}

TEST(ConnectionWithReporting, DefaultsLeaveStatementsUnwrapped)
{
    // No settings at all: both statements reach the back end, yet nothing is logged.
    Reporting r("");
    r.connection->createStatement()->executeUpdate(SqlRequest(5, "DELETE FROM t"));
    auto prepared = r.connection->prepareStatement(SqlRequest(6, "SELECT ?"));
    prepared->setInt32(0, 1);
    prepared->executeQuery();
    EXPECT_TRUE(r.lines().empty());
    EXPECT_EQ(r.backEnd->executions, 2);
}

TEST(ConnectionWithReporting, ReportedStatementsListIsSplitWithoutTrimming)
{
    struct Case
    {
        const char* list;
        std::vector<std::size_t> bits;
    };
    // Entries are cut at commas only. A name that is not recognised sets bit 0, and so do an empty
    // entry and one with a leading space. That is why the second list gives 0 and 2, like the
    // first with its unknown name, and not the bit of RULE_MATCHING_TASK.
    const Case cases[] = {
        {"PREPARE_STATEMENT,NoSuchStatement", {0, 2}},
        {"PREPARE_STATEMENT, RULE_MATCHING_TASK", {0, 2}},
        {"RULE_MATCHING_TASK,,UTC_TIMESTAMP", {0, 1, 3}},
    };
    for (const auto& c : cases)
    {
        dbtest::TestConfiguration configuration(std::string("[StatementsReporting]\nReportedStatementsList=") + c.list +
                                                "\n");
        const auto config = dbc::ConnectionReportingConfig::read(*configuration, DummyIReporting::instance());
        std::vector<std::size_t> bits;
        for (std::size_t i = 0; i < config->reportedStatements.size(); ++i)
            if (config->reportedStatements.test(i))
                bits.push_back(i);
        EXPECT_EQ(bits, c.bits) << c.list;
    }
    dbtest::TestConfiguration all("");
    // With no list in the settings, every statement is reported.
    EXPECT_TRUE(dbc::ConnectionReportingConfig::read(*all, DummyIReporting::instance())->reportedStatements.all());
}

TEST(ConnectionWithReporting, PlainStatementsAndInsertShortening)
{
    const std::string insert = "INSERT INTO t VALUES (1),(2),(3),(4)";
    struct Case
    {
        const char* ini;
        bool update;
        std::string logged;
    };
    // A limit of 2 keeps two value groups and puts ", ..." in place of the rest, while -1 keeps
    // the text whole. The third case has the same limit but goes through execute, where nothing is
    // shortened.
    const Case cases[] = {
        {"ReportStatements=1\nInsertedValuesLimit=2\n", true, "INSERT INTO t VALUES (1),(2), ..."},
        {"ReportStatements=1\nInsertedValuesLimit=-1\n", true, insert},
        {"ReportStatements=1\nInsertedValuesLimit=2\n", false, insert},
    };
    for (const auto& c : cases)
    {
        Reporting r(c.ini);
        auto statement = r.connection->createStatement();
        if (c.update)
            statement->executeUpdate(SqlRequest(dbc::sqlStatement<"INSERT_VALUES">(), insert));
        else
            statement->execute(SqlRequest(dbc::sqlStatement<"INSERT_VALUES">(), insert));
        const auto lines = r.lines();
        ASSERT_EQ(lines.size(), 1u) << c.ini;
        // The number is read from the line and put back into the expected text, so the rest can be
        // compared exactly.
        const int n = statementNumberIn(lines[0]);
        EXPECT_EQ(lines[0], fmt::format("{} {}: INSERT_VALUES: {}", r.tag('S', n),
                                        c.update ? "Execute update" : "Execute", c.logged));
    }

    // With the SQL switched off, the line ends after the statement's name.
    Reporting withoutSql("ReportStatements=1\nReportStatementSql=0\n");
    withoutSql.connection->createStatement()->executeQuery(SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT 1"));
    const auto lines = withoutSql.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], withoutSql.tag('S', statementNumberIn(lines[0])) + " Execute query: MISC");
}

TEST(ConnectionWithReporting, FiltersSelectStatements)
{
    // A statement must match the first expression and not the second. secret_events matches both
    // and is dropped; rules matches neither and is dropped too.
    Reporting r("ReportStatements=1\nFilterRegex=events\nFilterOutRegex=secret_events\n");
    auto statement = r.connection->createStatement();
    statement->execute(SqlRequest(0, "SELECT * FROM events"));
    statement->execute(SqlRequest(0, "SELECT * FROM secret_events"));
    statement->execute(SqlRequest(0, "SELECT * FROM rules"));
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("SELECT * FROM events"), std::string::npos);
}

TEST(ConnectionWithReporting, PreparedParametersAreSubstituted)
{
    Reporting r("ReportPreparedStatements=1\n");
    auto prepared = r.connection->prepareStatement(SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT ?, ?, ?, ?"));
    // Parameters count from 0. The fourth is left unset for the first execution.
    prepared->setString(0, "it's");
    prepared->setNull(1);
    const unsigned char bytes[] = {0x0a, 0xff};
    prepared->setBytes(2, bytes, sizeof bytes);
    prepared->setInt64(9, 5);  // outside the text's parameters: not recorded
    prepared->executeQuery();
    // Values set earlier stay for the next execution: only the first and fourth change, so the
    // second line repeats NULL and 0AFF.
    prepared->setInt64(3, -7);
    prepared->setWString(0, u"\u00e9t\u00e9");
    prepared->executeUpdate();

    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 2u);
    const auto tag = r.tag('P', statementNumberIn(lines[0]));
    // Strings and bytes are quoted, bytes as hex digits, NULL and numbers are not. The unset
    // fourth parameter leaves an empty place after the last comma. The quote inside it's is not
    // doubled.
    EXPECT_EQ(lines[0], tag + " Prepared execute query: MISC: SELECT (('it's')), ((NULL)), (('0AFF')), ");
    EXPECT_EQ(lines[1],
              tag + " Prepared execute update: MISC: SELECT (('\xc3\xa9t\xc3\xa9')), ((NULL)), (('0AFF')), ((-7))");

    Reporting unmarked("ReportPreparedStatements=1\nMarkParameters=0\n");
    auto plain = unmarked.connection->prepareStatement(SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT ?, ?"));
    plain->setBool(0, true);
    plain->setString(1, "x");
    plain->executeQuery();
    ASSERT_EQ(unmarked.lines().size(), 1u);
    // Without marking, the double brackets disappear but strings keep their quotes.
    EXPECT_NE(unmarked.lines()[0].find(": MISC: SELECT true, 'x'"), std::string::npos) << unmarked.lines()[0];
}

TEST(ConnectionWithReporting, ValuesOfStatementsWithSecretsAreHidden)
{
    Reporting r("ReportPreparedStatements=1\nReportStatements=1\nReportErrors=1\nReportStatementPreparation=1\n");
    // The text mentions a password, so both parameters are masked, the harmless name as well.
    auto prepared = r.connection->prepareStatement(
        SqlRequest(dbc::sqlStatement<"MISC">(), "UPDATE users SET password = ? WHERE name = ?"));
    prepared->setString(0, "hunter2");
    prepared->setString(1, "bob");
    prepared->executeUpdate();
    // The exception carries the statement's text, so the error line could give the password away
    // just as the statement line could.
    r.backEnd->onExecute = [](const SqlRequest& request) {
        throw dbc::my_sql::MySQLException("denied", "28000", 1396, request.text);
    };
    EXPECT_THROW(r.connection->createStatement()->execute(
                     SqlRequest(dbc::sqlStatement<"MISC">(), "ALTER USER 'bob'@'%' IDENTIFIED BY 'hunter2'")),
                 dbc::SQLException);

    // Preparing does not run the script above, so no exception is expected here. The secret is in
    // the text itself and must be masked there.
    r.connection->prepareStatement(SqlRequest(dbc::sqlStatement<"MISC">(), "SET PASSWORD = PASSWORD('hunter2')"));

    const auto lines = r.lines();
    // One line each for the first preparation and its execution, the failing statement, its error,
    // and the second preparation.
    ASSERT_EQ(lines.size(), 5u);
    for (const auto& line : lines)
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_EQ(lines[0], "Prepare statement: UPDATE users SET password = ? WHERE name = ?");
    EXPECT_NE(lines[1].find("SET password = (('***')) WHERE name = (('***'))"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("IDENTIFIED BY '***'"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("ERROR: MISC:"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], "Prepare statement: SET PASSWORD = PASSWORD('***')");
}

TEST(ConnectionWithReporting, ErrorsAreLoggedExceptLostConnections)
{
    Reporting r("ReportErrors=1\nReportStatementLife=1\n");
    auto statement = r.connection->createStatement();
    // A lost connection goes to the caller but leaves no error line, as the count of three below
    // confirms.
    r.backEnd->onExecute = [](const SqlRequest&) { throw dbtest::TestSqlError(2013, true); };
    EXPECT_THROW(statement->execute(SqlRequest(0, "SELECT 1")), dbtest::TestSqlError);
    // Kept outside the lambda so its description can be compared with the logged line afterwards.
    const dbtest::TestSqlError failure(1064, false);
    r.backEnd->onExecute = [&](const SqlRequest&) { throw failure; };
    try
    {
        statement->executeQuery(SqlRequest(dbc::sqlStatement<"PREPARE_STATEMENT">(), "SELEC"));
        FAIL() << "no exception";
    }
    catch (const dbtest::TestSqlError& e)
    {
        EXPECT_EQ(e.getErrorCode(), 1064);
    }
    // Destroying the statement writes the last line, so it has to happen before the lines are
    // read.
    statement.reset();

    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 3u);
    const auto tag = r.tag('S', statementNumberIn(lines[0]));
    EXPECT_EQ(lines[0], tag + " Statement created");
    EXPECT_EQ(lines[1], tag + " ERROR: PREPARE_STATEMENT: \"" + failure.describe(true) + "\"");
    EXPECT_EQ(lines[2], tag + " Statement deleted");
}

TEST(ConnectionWithReporting, LongQueriesAgainstTheThreshold)
{
    // A threshold alone wraps nothing, so even zero gives no line for either kind of statement.
    Reporting always("LongQueryThreshold=0\n");
    always.connection->prepareStatement(SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT 1"))->executeQuery();
    EXPECT_TRUE(always.lines().empty()) << "prepared statements are not wrapped without their switch";
    always.connection->createStatement()->executeQuery(SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT 1"));
    ASSERT_EQ(always.lines().size(), 0u) << "plain statements are not wrapped without their switches";

    // Reporting the statement's life makes it wrapped, and the threshold then works. The temporary
    // is destroyed at the end of the expression, so the lines are created, long query and deleted.
    Reporting wrapped("LongQueryThreshold=0\nReportStatementLife=1\n");
    wrapped.connection->createStatement()->executeQuery(SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT 1"));
    const auto lines = wrapped.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\(C\d+ S\d+\) Long query end: MISC: \d+ms)"))) << lines[1];

    // The fake clock does not move, so the hour is not reached and just the created and deleted
    // lines remain.
    Reporting never("LongQueryThreshold=1h\nReportStatementLife=1\n");
    never.connection->createStatement()->executeQuery(SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT 1"));
    EXPECT_EQ(never.lines().size(), 2u);
}

// The execution time is what the connection's clock says passed while the statement ran.
TEST(ConnectionWithReporting, LongQueryLinesFollowTheConnectionsClock)
{
    using namespace std::chrono_literals;
    struct Case
    {
        std::chrono::milliseconds took;
        std::string line;  // empty: no long-query line
    };
    // The threshold itself counts as long: 1999 ms is silent, 2000 ms is logged. Longer times are
    // shown in whole seconds, with 12.5 s cut to 12s.
    for (const auto& c : std::vector<Case>{
             {1999ms, ""}, {2000ms, "Long query end: MISC: 2000ms"}, {12500ms, "Long query end: MISC: 12s"}})
    {
        SCOPED_TRACE(c.took.count());
        Reporting r("LongQueryThreshold=2s\nReportStatementLife=1\n");
        // Moving the clock inside the back end's call makes the time pass during the execution,
        // without any real waiting.
        r.backEnd->onExecute = [&](const SqlRequest&) {
            r.time.advance(std::chrono::duration_cast<utils::Ticks>(c.took));
        };
        const SqlRequest request(dbc::sqlStatement<"MISC">(), "SELECT 1");
        r.connection->createStatement()->executeQuery(request);
        std::vector<std::string> longLines;
        // The tag is cut off after its closing bracket, so the varying numbers do not matter.
        for (const auto& line : r.lines())
            if (line.find("Long query end") != std::string::npos)
                longLines.push_back(line.substr(line.find(") ") + 2));
        EXPECT_EQ(longLines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

TEST(ConnectionWithReporting, SettingsChangeRebuildsTheSnapshotOnlyWhenDifferent)
{
    Reporting r("ReportConnectionLife=1\n");
    const int number = r.connection->connectionNumber();
    EXPECT_EQ(r.lines(), std::vector<std::string>{fmt::format("(C{}) Connection opened", number)});
    // A starting count, since applying the first settings may already have cleared the cache.
    const auto clears = r.backEnd->cacheClears;
    const auto first = r.connection->config();

    // Applying equal settings again must keep the same snapshot and leave the back end's cache
    // alone.
    r.connection->onConfigChanged(*r.configuration);
    EXPECT_EQ(r.connection->config(), first);
    EXPECT_EQ(r.backEnd->cacheClears, clears);

    r.configuration.change("[StatementsReporting]\nReportConnectionLife=1\nFilterRegex=abc\n");
    r.connection->onConfigChanged(*r.configuration);
    EXPECT_NE(r.connection->config(), first);
    EXPECT_EQ(r.backEnd->cacheClears, clears + 1);
    // Once from the rig's constructor and twice here, so the back end hears of unchanged settings
    // too.
    EXPECT_EQ(r.backEnd->configChanges, 3) << "passed on every time";

    auto* sink = &r.sink;
    // Drops the only owner and so destroys the decorator, which writes the closing line. The
    // reporter is a member of r and is still there to receive it.
    r.connection.reset();
    EXPECT_EQ(sink->lines().back().second, fmt::format("(C{}) Connection closed", number));
}

TEST(ConnectionWithReporting, CachedStatementsOfTheRealBackEndPassThroughTheDecorator)
{
    vqtest::MariaDbDatabase database("report");
    dbc::my_sql::DriverImpl driver;
    vqtest::RecordingReporter sink;
    dbtest::TestConfiguration configuration(
        "[StatementsReporting]\nReportPreparedStatements=1\nReportStatementPreparation=1\n"
        "[PreparedStatementCache]\nEnabled=1\n");
    auto connection = std::make_shared<dbc::ConnectionWithReporting>(
        std::shared_ptr<dbc::Connection>(driver.createConnection(database.settings(), sink, vqtest::realTime())), sink,
        utils::defaultTimeSource());
    connection->setOuterConnection(connection.get());
    // The settings also switch on the back end's statement cache, which it learns of through the
    // decorator.
    connection->onConfigChanged(*configuration);

    const SqlRequest request(dbc::sqlStatement<"MISC">(), "SELECT ? + 1");
    for (int i = 0; i < 2; ++i)
    {
        // The handle is given up at the end of each round, so the second round can get the same
        // prepared statement back with a new value.
        auto cached = connection->prepareCachedStatement(request);
        cached->setInt32(0, 41 + i);
        auto result = cached->executeQuery();
        ASSERT_TRUE(result->next());
        EXPECT_EQ(result->getInt32(0), 42 + i);
    }
    std::vector<std::string> lines;
    // Other levels are skipped, as the real driver reports to the same place.
    for (const auto& [level, text] : sink.lines())
        if (level == Info)
            lines.push_back(text);
    // One preparation for two requests shows that the second came from the cache, and both
    // executions are still logged with their own values, 41 and 42.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Prepare statement: SELECT ? + 1");
    EXPECT_NE(lines[1].find("Prepared execute query: MISC: SELECT ((41)) + 1"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("Prepared execute query: MISC: SELECT ((42)) + 1"), std::string::npos) << lines[2];
}

}  // namespace
