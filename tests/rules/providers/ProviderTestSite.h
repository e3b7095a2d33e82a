#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "db/Connection.h"
#include "db/groups/IGroupsRoot.h"
#include "db/mysql/DriverImpl.h"
#include "db/schema/SchemaScript.h"
#include "rules/conditions/ICondition.h"
#include "rules/conditions/RuleSqlStatements.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/language/ExpressionParser.h"
#include "rules/language/IExpressionParserSite.h"
#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertiesProviderSet.h"
#include "rules/sql/CommonSqlContext.h"
#include "rules/sql/SqlJoinBuilder.h"
#include "support/FakeTreeNode.h"
#include "support/FileText.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "tests/rules/providers/RuleCompileSite.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"
#include "tests/support/RealTime.h"

namespace providertest
{

// The engine's side of rule compilation over the providers a test gives it: components found by
// name, conditions kept in one table.
class ProviderTestSite final : public rulestest::RuleCompileSite
{
public:
    ProviderTestSite() : RuleCompileSite(Providers::None) {}

    void add(std::unique_ptr<rules::IPropertiesProvider> provider) { EXPECT_TRUE(providers.add(std::move(provider))); }

    // A condition inside an operation element of `operation`; fails the test when it does not compile.
    rules::ConditionId operationCondition(const std::string& operation, const std::string& condition)
    {
        rules::ConditionId id = 0;
        EXPECT_EQ(compile("<operation type='" + operation + "'>" + condition + "</operation>", id), "") << condition;
        return id;
    }

    // A condition inside a process element; fails the test when it does not compile.
    rules::ConditionId processCondition(const std::string& condition)
    {
        rules::ConditionId id = 0;
        EXPECT_EQ(compile("<process>" + condition + "</process>", id), "") << condition;
        return id;
    }
};

// The groups tree as the translation sees it: a root with the id 1.
class ProviderTestGroupsRoot final : public groups::IGroupsRoot
{
public:
    groups::INodePtr getRoot() override { return root; }

    groups::INodePtr root = std::make_shared<vqtest::FakeTreeNode>(1, da::NodeInfo(u"All", {}));
};

// A database of stored events for the SQL forms of the components: a fresh MariaDB database holding
// the tables and columns the translations read, filled by each test suite.
class StoredEventsDatabase
{
public:
    StoredEventsDatabase()
        : m_database("rulecomp"),
          m_reporter(0),
          m_connection(m_driver.createConnection(m_database.settings(), m_reporter, vqtest::realTime())),
          m_catalogue(vqtest::shippedMySqlCatalogue()),
          context(m_catalogue.get(), m_connection.get(), &m_groupsRoot, 2000, "test")
    {
        execute("CREATE TABLE events (eventId BIGINT PRIMARY KEY, client INT, process BIGINT, targetProcess BIGINT, "
                "dirId INT, fileId INT, port INT)");
        execute("CREATE TABLE files (fileId INT PRIMARY KEY, fileName VARCHAR(260))");
        execute("CREATE TABLE directories (dirId INT PRIMARY KEY, dirName VARCHAR(330))");
        execute("CREATE TABLE events_user_data (eventId BIGINT PRIMARY KEY, logonType INT, "
                "authPackageName VARCHAR(128), logonProcessName VARCHAR(128), elevatedToken TINYINT)");
        execute("CREATE TABLE processes (processId BIGINT, clientId INT, parentId BIGINT, moduleId BIGINT, "
                "PRIMARY KEY (processId, clientId))");
        execute("CREATE TABLE modules (moduleId BIGINT PRIMARY KEY, vqReputation INT, ciVolume BIGINT, ciAge INT)");
        execute("CREATE TABLE events_additional_module (eventId BIGINT PRIMARY KEY, moduleId BIGINT)");
        execute("CREATE TABLE targets (obj_id BIGINT, obj_type INT, group_id INT)");
        execute("CREATE TABLE clients (groupId INT PRIMARY KEY, osFamilyId INT, osArchitectureId INT, "
                "osIsServer TINYINT, osVersionId INT)");
        execute("CREATE TABLE os_descriptions (id INT PRIMARY KEY, description VARCHAR(1024))");
        // The shipped routines the comparisons call (address ranges and the like).
        for (const std::string& item : dbc::SchemaScript::splitItems(vqtest::readFile(
                 std::filesystem::path(VQ_SOURCE_DIR) / "db/data/schema/mysql/update/180_rule_sql_functions.sql")))
            execute(item);
        // The computer-groups tree, for the hierarchy function the safe-flag condition calls.
        execute("CREATE TABLE clients_tree (id INT PRIMARY KEY, parentId INT)");
        execute("CREATE FUNCTION fnIsGroupInHierarchy(clientId INT, groupId INT) RETURNS TINYINT DETERMINISTIC "
                "READS SQL DATA BEGIN DECLARE node INT DEFAULT clientId; DECLARE steps INT DEFAULT 0; "
                "WHILE node IS NOT NULL AND steps < 100 DO IF node = groupId THEN RETURN 1; END IF; "
                "SET node = (SELECT parentId FROM clients_tree WHERE id = node); SET steps = steps + 1; END WHILE; "
                "RETURN 0; END");
    }

    void execute(const std::string& sql)
    {
        m_connection->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
    }

    // The ids of the stored events that the translated condition selects, with its joins.
    // `processJoins` puts the joins of the event's process and of its parent first, as the rule
    // statement does for conditions on processes.
    std::set<long long> select(const rules::RuleSqlStatements& statements, bool processJoins = false)
    {
        std::string sql = "SELECT DISTINCT events.eventId FROM events";
        if (processJoins)
            sql += " " + rules::eventProcessJoin("processes", rules::ESqlJoinType::Left) + " " +
                   rules::parentProcessJoin();
        for (const std::string& join : statements.joins)
            sql += " " + join;
        sql += " WHERE 1 = 1";
        for (const std::string& condition : statements.conditions)
            sql += " AND (" + condition + ")";
        auto rows = m_connection->createStatement()->executeQuery(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
        std::set<long long> ids;
        while (rows->next())
            ids.insert(rows->getInt64(0));
        return ids;
    }

    // Translates the condition for the rule part's operation in the scope and selects with it.
    std::set<long long> select(ProviderTestSite& site, rules::ConditionId id, rules::EOperationType operation,
                               rules::SqlConditionScope scope = rules::SqlConditionScope_Operation)
    {
        context.setConditionScope(scope);
        return select(site.table[id]->convertToSqlStatements(site.table, operation, &context),
                      scope != rules::SqlConditionScope_Operation);
    }

private:
    ProviderTestGroupsRoot m_groupsRoot;
    vqtest::MariaDbDatabase m_database;
    vqtest::RecordingReporter m_reporter;
    dbc::my_sql::DriverImpl m_driver;
    std::unique_ptr<dbc::Connection> m_connection;
    std::unique_ptr<dbc::SqlStatementsHandler> m_catalogue;

public:
    rules::CommonSqlContext context;
};

}  // namespace providertest
