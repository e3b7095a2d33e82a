#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/json/JsonValue.h"
#include "db/Connection.h"
#include "db/decorators/ConnectionTransparentWrapper.h"
#include "db/groups/INode.h"
#include "db/mssql/ConnectionImpl.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTreeNode.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "tests/support/RealTime.h"
#include "web/grid/ColumnsManager.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/QueryBuilder.h"

namespace gridbuild_test
{

// A node of a computer-groups tree that the test builds by hand, named after its id so that siblings differ.
inline std::shared_ptr<vqtest::FakeTreeNode> makeGridBuildNode(int id, bool group, const boost::uuids::uuid& uuid = {})
{
    std::u16string name = u"node-";
    for (const char digit : std::to_string(id))
        name += static_cast<char16_t>(digit);
    return std::make_shared<vqtest::FakeTreeNode>(id, da::NodeInfo(std::move(name), uuid), group);
}

// Adds a child and returns it, so trees read as they are built.
inline std::shared_ptr<vqtest::FakeTreeNode> addGridBuildChild(const std::shared_ptr<vqtest::FakeTreeNode>& parent,
                                                               int childId, bool group)
{
    auto child = makeGridBuildNode(childId, group);
    vqtest::FakeTreeNode::link(parent, child);
    return child;
}

// The groups model with a root the test chooses.
class GridBuildGroupsManager : public vqtest::FakeGroupsManager
{
public:
    groups::INodePtr getRoot() override { return root; }
    groups::INodePtr root;
};

// A MySQL session whose literal test is SQL Server's (no backslash escapes), for the other dialect's texts.
class GridBuildMsSqlLiterals : public dbc::ConnectionTransparentWrapper
{
public:
    explicit GridBuildMsSqlLiterals(std::shared_ptr<dbc::Connection> wrapped)
        : dbc::ConnectionTransparentWrapper(std::move(wrapped))
    {
    }
    bool hasOpenLiteral(std::string_view text) override
    {
        return dbc::ms_sql::ConnectionImpl::hasOpenLiteralText(text);
    }
};

// A column of a test query: "table.column", or an expression with its result name.
inline json_generator::ColumnInfo gridBuildColumn(const std::string& frontendId, const std::string& table,
                                                  const std::string& columnId, const std::string& joins = {})
{
    json_generator::ColumnInfo column;
    column.frontendId = frontendId;
    column.table.base = table;
    column.columnId.base = columnId;
    column.joins.base = joins;
    return column;
}

inline json_generator::ColumnInfo gridBuildExpression(const std::string& frontendId, const std::string& expression,
                                                      const std::string& resultName, bool aggregate)
{
    json_generator::ColumnInfo column;
    column.frontendId = frontendId;
    column.expression.base = expression;
    column.columnId.base = resultName;
    column.isAggregate = aggregate;
    return column;
}

// What a builder is made with; each test changes what it is about.
struct GridBuildSetup
{
    json_generator::JGInputFilters inputs;
    json_generator::ColumnsManager columns;
    std::map<std::string, std::string> aliases;
    json_generator::SessionPhase phase = json_generator::SessionPhase::SelectIntoSession;
    json_generator::UserUuid user;
    utils::Ticks maxExecutionTime{0};
    std::optional<json_generator::MaxIdCondition> maxId;
    std::optional<json_generator::IdsSource> ids;
    bool noOrdering = false;
};

// One MariaDB database with the shipped schema and one session on it for the whole program: every builder
// of the tests reads literal boundaries from a real connection, and the statements they write run there.
class GridBuildDatabase
{
public:
    static GridBuildDatabase& instance()
    {
        static GridBuildDatabase database;
        return database;
    }

    dbc::Connection& connection() { return *m_connection; }
    const std::shared_ptr<dbc::Connection>& sharedConnection() { return m_connection; }
    const vqtest::MariaDbDatabase& database() const { return m_database; }

private:
    GridBuildDatabase() : m_database("gridbuild")
    {
        m_connection = m_driver.createConnection(m_database.settings(), m_log, vqtest::realTime());
        vqtest::createShippedMySqlSchema(*m_connection);
        // Groups 10 and 11 under the root; computers 100 and 101 (removed) in group 10, 110 in group 11; one
        // event of a computer no tree holds.
        m_database.query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'g10', 1), "
                         "(11, 1, 'g11', 1), (100, 10, 'c100', 0), (101, 10, 'c101', 0), (110, 11, 'c110', 0);"
                         "INSERT INTO clients (client_id, removed) VALUES (100, 0), (101, 1), (110, 0);"
                         "CREATE TABLE gridbuild_events (id INT PRIMARY KEY, groupId INT NOT NULL, "
                         "name VARCHAR(64) NOT NULL, uuid VARCHAR(36) NULL);"
                         "INSERT INTO gridbuild_events (id, groupId, name) VALUES (1, 100, 'alpha'), (2, 100, 'beta'), "
                         "(3, 101, 'apple'), (4, 110, 'alpha'), (5, 100, 'avocado'), (6, 999, 'two  spaces');");
    }

    vqtest::MariaDbDatabase m_database;
    vqtest::RecordingReporter m_log;
    dbc::my_sql::DriverImpl m_driver;
    std::shared_ptr<dbc::Connection> m_connection;
};

}  // namespace gridbuild_test
