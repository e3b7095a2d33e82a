// The shipped grid queries: every list the web console asks for is defined once, reads only what the
// requesting user may see, and is SQL that the database accepts.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "db/EDbmsType.h"
#include "db/statements/ESqlStatement.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "web/grid/ColumnInfo.h"
#include "web/grid/QueryDefinition.h"
#include "web/grid/QueryDefinitionsManager.h"
#include "web/grid/SessionPhase.h"

namespace queries_cfg_test
{

std::string shippedQueriesText()
{
    return vqtest::readFile(std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements/queries.cfg");
}

class QueriesCfgFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue = vqtest::shippedMySqlCatalogue();
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, std::nullopt, utils::ConfigurationManager::Role::Server);
        const std::string text = shippedQueriesText();
        ASSERT_FALSE(text.empty());
        definitions = std::make_unique<json_generator::QueryDefinitionsManager>(log, *configuration, text, *catalogue);
    }

    vqtest::RecordingReporter log;
    std::unique_ptr<dbc::ISqlStatementsHandler> catalogue;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<json_generator::QueryDefinitionsManager> definitions;
};

// The statements that decide which rows a list holds: those that fill the session, or the statements of
// a query without session. A restriction written only into a column would apply only when that column
// is asked for.
std::vector<const json_generator::StatementText*> rowChoosingStatements(const json_generator::QueryDefinition& query)
{
    const auto& chosen = query.selectIntoSession.empty() ? query.fetch : query.selectIntoSession;
    std::vector<const json_generator::StatementText*> result;
    for (const auto& statement : chosen)
        result.push_back(&statement);
    return result;
}

bool restrictsToVisibleGroups(const std::string& text)
{
    return text.find("#ACCESSIBLE.GROUPS.JOIN{") != std::string::npos ||
           text.find("#SUBGROUPS.JOIN{") != std::string::npos || text.find("#VIEWABLE.OBJECTS{") != std::string::npos;
}

bool anyColumnText(const json_generator::QueryDefinition& query, bool (*test)(const std::string&))
{
    using json_generator::SessionPhase;
    for (const auto& [id, entry] : query.columns.entries())
        for (const auto* text : {&entry.column.expression, &entry.column.joins, &entry.column.table})
            for (const auto phase : {SessionPhase::SelectIntoSession, SessionPhase::FetchUsingSession})
                if (test(text->text(phase)))
                    return true;
    return false;
}

TEST_F(QueriesCfgFile, DefinesExactlyTheGridQueriesOfTheStatementList)
{
    std::set<std::string> expected;
    for (std::int32_t id = dbc::kFirstGridQuery; id <= dbc::kLastGridQuery; ++id)
        expected.insert(std::string(dbc::sqlStatementName(id)));
    ASSERT_EQ(expected.size(), 65u);

    std::set<std::string> loaded;
    for (const auto& [name, definition] : definitions->definitions())
        loaded.insert(name);
    EXPECT_EQ(loaded, expected);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(QueriesCfgFile, EveryQueryRestrictsItsRowsToTheGroupsTheUserMaySee)
{
    for (const auto& [name, definition] : definitions->definitions())
    {
        SCOPED_TRACE(name);
        bool restricted = false;
        for (const auto* statement : rowChoosingStatements(*definition))
            restricted = restricted || restrictsToVisibleGroups(statement->text);
        // Column texts restrict too, but only when the column is used; the rows must be chosen by it.
        EXPECT_TRUE(restricted) << "no access restriction in the statements that choose the rows"
                                << (anyColumnText(*definition, restrictsToVisibleGroups) ? " (only in a column)" : "");
    }
}

TEST_F(QueriesCfgFile, ListsOfComputerObjectsLeaveOutRemovedComputers)
{
    // The lists of what computers report; the computers' own lists show removed computers with a flag.
    for (const std::string name :
         {"alarms", "alarmsCount", "alarmsGroups", "alarmsGroupedByOccurrences", "alarmsByGroup", "processes",
          "processesAll", "dll_processes", "scripts", "scriptsCount", "dashboardRulesTriggeredAlarms",
          "dashboardEndpointTriggeredAlarms", "dashboardComputers", "executableInstances"})
    {
        SCOPED_TRACE(name);
        const auto definition = definitions->get(name);
        ASSERT_TRUE(definition);
        bool filtered = false;
        for (const auto* statement : rowChoosingStatements(*definition))
            filtered = filtered || statement->text.find("#NOT.REMOVED.GROUPS.JOIN{") != std::string::npos;
        EXPECT_TRUE(filtered);
    }
}

TEST_F(QueriesCfgFile, BinaryColumnsAreWrittenAsTheirValueType)
{
    // A binary UUID or digest written as plain text would reach the console as raw bytes.
    struct Expected
    {
        std::string suffix;
        json_generator::FrontendType type;
    };
    const std::vector<Expected> table = {{"uuid", json_generator::FrontendType::Uuid},
                                         {"guid", json_generator::FrontendType::Uuid},
                                         {"sha1", json_generator::FrontendType::Hex},
                                         {"sha256", json_generator::FrontendType::Hex},
                                         {"md5", json_generator::FrontendType::Hex}};
    for (const auto& [name, definition] : definitions->definitions())
        for (const auto& [id, entry] : definition->columns.entries())
        {
            std::string column = entry.column.columnId.text(json_generator::SessionPhase::FetchUsingSession);
            std::transform(column.begin(), column.end(), column.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            for (const auto& expected : table)
            {
                if (column.ends_with(expected.suffix))
                {
                    EXPECT_EQ(entry.column.frontendType, expected.type) << name << " " << id;
                }
            }
        }
}

TEST_F(QueriesCfgFile, PagedListsKeepTheirMainIdForPaging)
{
    // Lists whose rows are numbered by an id page by it; those keyed otherwise say so with no main column.
    for (const auto& [name, definition] : definitions->definitions())
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(definition->selectIntoSession.empty() && definition->fetch.empty());
        if (!definition->mainColumn)
            continue;
        // The maximum id is read from the table itself, so the main column must name a table, not an alias.
        const auto& [table, column] = *definition->mainColumn;
        EXPECT_EQ(table.find_first_of(" ()"), std::string::npos) << table;
        EXPECT_EQ(column.find_first_of(" ()"), std::string::npos) << column;
    }
}

}  // namespace queries_cfg_test

namespace queries_cfg_test
{

TEST(QueriesCfgForSqlServer, LoadsWithTheSqlServerFormsWhereTheDialectsDiffer)
{
    vqtest::RecordingReporter log;
    const dbc::SqlStatementsHandler catalogue(dbc::EDbmsType_MicrosoftSQL,
                                              std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements");
    const utils::ConfigurationManager configuration(log, std::nullopt, utils::ConfigurationManager::Role::Server);
    const json_generator::QueryDefinitionsManager definitions(log, configuration, shippedQueriesText(), catalogue);
    EXPECT_EQ(definitions.definitions().size(), 65u);

    // Dates move by the dialect's own function, and a count of distinct column tuples has the dialect's form.
    const auto connections = definitions.get("dashboardComputersPercentageByLastConnection");
    ASSERT_TRUE(connections);
    const auto* lastDay = connections->columns.find("lastDay");
    ASSERT_NE(lastDay, nullptr);
    EXPECT_NE(lastDay->column.expression.text(json_generator::SessionPhase::FetchUsingSession).find("GETUTCDATE()"),
              std::string::npos);
    const auto occurrences = definitions.get("alarmsGroupedByOccurrencesGroups");
    ASSERT_TRUE(occurrences);
    ASSERT_EQ(occurrences->selectIntoSession.size(), 1u);
    EXPECT_NE(occurrences->selectIntoSession.front().text.find("COUNT(DISTINCT CONCAT("), std::string::npos);
    // The session table is the dialect's temporary table.
    EXPECT_NE(occurrences->sessionTableCreate.find("#session_temp_table"), std::string::npos);
}

}  // namespace queries_cfg_test
