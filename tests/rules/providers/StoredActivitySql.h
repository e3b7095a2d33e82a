#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "db/Connection.h"
#include "db/mysql/DriverImpl.h"
#include "rules/conditions/ICondition.h"
#include "rules/conditions/RuleSqlStatements.h"
#include "rules/model/EOperationType.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"
#include "tests/support/RealTime.h"

namespace activitytest
{

// A test database with the shipped schema plus the rows of stored script and user activity events
// that the translated conditions read, and the two functions that give a stored event's script.
class StoredActivitySql : public ::testing::Test
{
protected:
    static void createDatabase(const char* prefix)
    {
        database = std::make_unique<vqtest::MariaDbDatabase>(prefix);
        reporter = std::make_unique<vqtest::RecordingReporter>(0);
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
        connection = driver->createConnection(database->settings(), *reporter, vqtest::realTime());
        vqtest::createShippedMySqlSchema(*connection);
        catalogue = vqtest::shippedMySqlCatalogue();
        // Simplified stand-ins for the shipped AMSI tables, with the script text in the event row.
        execute("DROP TABLE IF EXISTS events_amsi, amsi_scripts_applications, amsi_scripts_names, events_user_data");
        execute("DROP FUNCTION IF EXISTS fnGetAmsiScript");
        execute("DROP FUNCTION IF EXISTS fnGetAmsiScriptLength");
        execute("CREATE TABLE events_amsi (id BIGINT AUTO_INCREMENT UNIQUE, eventId BIGINT, "
                "scriptApplicationId INT NULL, "
                "scriptNameId INT NULL, scriptSha1 BINARY(20) NULL, scriptSha256 BINARY(32) NULL, "
                "scriptText MEDIUMTEXT NULL) DEFAULT CHARSET=utf8mb4");
        execute("CREATE TABLE amsi_scripts_applications (id INT PRIMARY KEY, scriptApplication VARCHAR(260)) "
                "DEFAULT CHARSET=utf8mb4");
        execute("CREATE TABLE amsi_scripts_names (id INT PRIMARY KEY, scriptName VARCHAR(260)) "
                "DEFAULT CHARSET=utf8mb4");
        execute("CREATE TABLE events_user_data (eventId BIGINT PRIMARY KEY, targetUserId INT NULL, "
                "doneByUserId INT NULL, userGroupId INT NULL) DEFAULT CHARSET=utf8mb4");
        execute("CREATE FUNCTION fnGetAmsiScript(id BIGINT) RETURNS MEDIUMTEXT CHARSET utf8mb4 READS SQL DATA "
                "RETURN (SELECT GROUP_CONCAT(scriptText ORDER BY events_amsi.id SEPARATOR '') FROM events_amsi "
                "WHERE eventId = id)");
        execute("CREATE FUNCTION fnGetAmsiScriptLength(id BIGINT) RETURNS BIGINT READS SQL DATA "
                "RETURN (SELECT CHAR_LENGTH(GROUP_CONCAT(scriptText ORDER BY events_amsi.id SEPARATOR '')) "
                "FROM events_amsi WHERE eventId = id)");
    }

    static void TearDownTestSuite()
    {
        connection.reset();
        driver.reset();
        catalogue.reset();
        database.reset();
    }

    static void execute(const std::string& sql)
    {
        connection->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
    }

    // Stored events with the given opcode. The conditions read only their ids, so the other columns
    // take their implicit defaults, whatever the events table names them.
    static void addEvents(int opcode, std::initializer_list<int> ids)
    {
        execute("SET SESSION sql_mode = ''");
        for (int id : ids)
            execute("INSERT INTO events (eventId, opcode) VALUES (" + std::to_string(id) + ", " +
                    std::to_string(opcode) + ")");
    }

    // The ids of the stored events that the compiled condition selects for the operation.
    std::set<long long> select(const rules::ConditionTable& table, rules::ConditionId id,
                               rules::EOperationType operation)
    {
        const rules::RuleSqlStatements sql = table.at(id)->convertToSqlStatements(table, operation, &context);
        std::string text = "SELECT events.eventId FROM events";
        for (const std::string& join : sql.joins)
            text += " " + join;
        if (!sql.conditions.empty())
        {
            text += " WHERE";
            const char* glue = " ";
            for (const std::string& condition : sql.conditions)
            {
                text += glue + ("(" + condition + ")");
                glue = " AND ";
            }
        }
        lastStatement = text;
        auto rows = connection->createStatement()->executeQuery(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), text));
        std::set<long long> ids;
        lastRowCount = 0;
        while (rows->next())
        {
            ids.insert(rows->getInt64(0));
            ++lastRowCount;
        }
        return ids;
    }

    static inline std::unique_ptr<vqtest::MariaDbDatabase> database;
    static inline std::unique_ptr<vqtest::RecordingReporter> reporter;
    static inline std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    static inline std::unique_ptr<dbc::Connection> connection;
    static inline std::unique_ptr<dbc::SqlStatementsHandler> catalogue;
    sqltest::TestSqlContext context{*catalogue, *connection};
    std::string lastStatement;
    // Rows of the last selection, an event named twice counting twice.
    std::size_t lastRowCount = 0;
};

}  // namespace activitytest
