/*
 * Runs translated rule conditions against real rows, so that a test can see which stored events
 * the SQL picks. Construction opens one connection, loads the shipped schema through it and then
 * swaps a group of tables for narrow ones that are easy to fill. A test inserts rows with execute,
 * translates a condition with context, and hands the resulting joins and conditions to select,
 * which builds one query from them and returns the event ids.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "db/Connection.h"
#include "db/mysql/DriverImpl.h"
#include "rules/conditions/RuleSqlStatements.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"
#include "tests/support/RealTime.h"

namespace componenttest
{

// A database of its own on the test MariaDB with the stored-event tables that the component
// translators read, in the layout they rely on: addresses and registry key names in files, URLs,
// host names and parent keys in directories, ports (and registry value size plus one) in events.port.
class StoredEventTables
{
public:
    // Members are initialised in the order of their declaration: the database exists before its
    // settings open the connection, and the catalogue and connection exist before context
    // dereferences both.
    explicit StoredEventTables(std::string_view prefix)
        : m_database(prefix),
          m_reporter(0),
          m_connection(m_driver.createConnection(m_database.settings(), m_reporter, vqtest::realTime())),
          m_catalogue(vqtest::shippedMySqlCatalogue()),
          context(*m_catalogue, *m_connection)
    {
        // The shipped schema brings the routines the comparators call; the tables read here replace
        // the shipped ones of the same names.
        vqtest::createShippedMySqlSchemaWithUpdate(*m_connection);
        // With the checks on, MariaDB refuses to drop a table that another one references. The
        // setting belongs to the session, so it holds for the statements sent through
        // m_connection.
        execute("SET FOREIGN_KEY_CHECKS = 0");
        // A table created below must also be named here, or its CREATE TABLE meets the shipped
        // table of that name and fails.
        for (const char* table :
             {"events", "files", "directories", "events_protocol", "protocols_name", "stored_registry_entries",
              "stored_registry_strings", "processes", "events_additional_module", "modules", "modules_statistics"})
            execute(std::string("DROP TABLE IF EXISTS ") + table);
        // The collation added to each statement compares text without regard to case, so a stored
        // 'Server' equals 'SERVER'.
        for (const char* table : {
                 "CREATE TABLE events (eventId BIGINT PRIMARY KEY, client INT, process BIGINT, targetProcess BIGINT, "
                 "fileId INT, dirId INT, port INT, mountPoint INT)",
                 "CREATE TABLE files (fileId INT PRIMARY KEY, fileName VARCHAR(260))",
                 "CREATE TABLE directories (dirId INT PRIMARY KEY, dirName VARCHAR(330))",
                 "CREATE TABLE events_protocol (eventId BIGINT PRIMARY KEY, protocolId INT, isInbound TINYINT)",
                 "CREATE TABLE protocols_name (protocolId INT PRIMARY KEY, protocolName VARCHAR(100))",
                 "CREATE TABLE stored_registry_entries (eventId BIGINT PRIMARY KEY, stringValueId INT, "
                 "intValue BIGINT UNSIGNED)",
                 "CREATE TABLE stored_registry_strings (stringValueId INT PRIMARY KEY, stringValue VARCHAR(1000))",
                 "CREATE TABLE processes (clientId INT, processId BIGINT, parentId BIGINT, moduleId BIGINT, "
                 "PRIMARY KEY (clientId, processId))",
                 "CREATE TABLE events_additional_module (eventId BIGINT PRIMARY KEY, moduleId BIGINT)",
                 "CREATE TABLE modules (moduleId BIGINT PRIMARY KEY, sha1 BINARY(20), md5 BINARY(16), "
                 "sha256 BINARY(32), fileSize BIGINT UNSIGNED, companyName VARCHAR(1024), "
                 "fileDescription VARCHAR(1024), productName VARCHAR(1024), fileVersion VARCHAR(1024), "
                 "productVersion VARCHAR(1024), internalFileName VARCHAR(1024), originalFileName VARCHAR(1024), "
                 "processSignerName VARCHAR(1024), processSignType INT, packerName VARCHAR(1024), "
                 "sfxName VARCHAR(1024), emulationStatus INT UNSIGNED, module_type_flags INT, whitelistType INT)",
                 "CREATE TABLE modules_statistics (groupId INT, moduleId BIGINT, fileOrigin INT, "
                 "PRIMARY KEY (groupId, moduleId))",
             })
            execute(std::string(table) + " DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci");
    }

    void execute(const std::string& sql)
    {
        m_connection->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
    }

    // The ids of the stored events that the translated condition selects.
    std::set<std::int64_t> select(const rules::RuleSqlStatements& statements)
    {
        std::string sql = "SELECT events.eventId FROM events";
        // The joins keep their order, because a later one may refer to an alias that an earlier
        // one introduces.
        for (const std::string& join : statements.joins)
            sql += " " + join;
        std::string where;
        // The parentheses keep a condition whole: "a OR b" and "c" become "(a OR b) AND (c)",
        // whereas without them AND would bind first and take in only b.
        for (const std::string& condition : statements.conditions)
            where += (where.empty() ? "" : " AND ") + std::string("(") + condition + ")";
        // Without conditions there is no WHERE, and the joins alone decide which events remain.
        if (!where.empty())
            sql += " WHERE " + where;
        auto rows = m_connection->createStatement()->executeQuery(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
        // A join that matches several rows repeats the event id; the set folds the repeats into
        // one.
        std::set<std::int64_t> ids;
        while (rows->next())
            ids.insert(rows->getInt64(0));
        return ids;
    }

private:
    vqtest::MariaDbDatabase m_database;
    vqtest::RecordingReporter m_reporter;
    dbc::my_sql::DriverImpl m_driver;
    std::unique_ptr<dbc::Connection> m_connection;
    std::unique_ptr<dbc::SqlStatementsHandler> m_catalogue;

public:
    // Declared after the private members because it is built from two of them; moving it above
    // them would dereference pointers that are not yet set.
    sqltest::TestSqlContext context;
};

}  // namespace componenttest
