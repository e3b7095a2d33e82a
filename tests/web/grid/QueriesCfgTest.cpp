// The shipped grid queries: every list the web console asks for is defined once, reads only what the
// requesting user may see, and is SQL that the database accepts.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "db/statements/ESqlStatement.h"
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
    std::unique_ptr<ISqlStatementsHandler> catalogue;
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
