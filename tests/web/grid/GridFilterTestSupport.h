#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/json/JsonValue.h"
#include "db/Connection.h"
#include "db/mysql/DriverImpl.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"
#include "web/grid/ColumnInfo.h"
#include "web/grid/ColumnsManager.h"

namespace gridfilter_test
{

// A column of the test map whose texts are the same in every phase.
inline json_generator::ColumnInfo
gridfilterColumn(std::string frontendId, std::string table, std::string columnId,
                 json_generator::FrontendType type = json_generator::FrontendType::Plain)
{
    json_generator::ColumnInfo column;
    column.frontendId = std::move(frontendId);
    column.table.base = std::move(table);
    column.columnId.base = std::move(columnId);
    column.frontendType = type;
    return column;
}

// The columns of the test table gf_items (alias t) and its tags gf_tags, in the forms the column map
// knows: plain table columns, typed ones, an aggregate, a nested filter and a filter-only column.
inline json_generator::ColumnsManager gridfilterColumns()
{
    using json_generator::FrontendType;
    json_generator::ColumnsManager columns;
    columns.insertOrReplace(gridfilterColumn("id", "t", "id"));
    columns.insertOrReplace(gridfilterColumn("name", "t", "name"));
    columns.insertOrReplace(gridfilterColumn("grp", "t", "grp"));
    columns.insertOrReplace(gridfilterColumn("amount", "t", "amount"));
    columns.insertOrReplace(gridfilterColumn("created", "t", "created", FrontendType::Timestamp));
    columns.insertOrReplace(gridfilterColumn("flag", "t", "flag", FrontendType::Boolean));
    columns.insertOrReplace(gridfilterColumn("uid", "t", "uid", FrontendType::Uuid));
    columns.insertOrReplace(gridfilterColumn("digest", "t", "digest", FrontendType::Hex));
    columns.insertOrReplace(gridfilterColumn("owner", "t", "owner", FrontendType::SystemUser));
    columns.insertOrReplace(gridfilterColumn("payload", "t", "payload", FrontendType::Json));

    json_generator::ColumnInfo total;
    total.frontendId = "total";
    total.columnId.base = "total";
    total.expression.base = "SUM(t.amount)";
    total.isAggregate = true;
    columns.insertOrReplace(total);

    json_generator::ColumnInfo tag;
    tag.frontendId = "tag";
    tag.columnId.base = "tag";
    tag.expression.base = "EXISTS (SELECT 1 FROM gf_tags g WHERE g.item = t.id #NESTED.FILTER{g.name})";
    columns.insertOrReplace(tag);

    json_generator::ColumnInfo secret = gridfilterColumn("secret", "t", "secret");
    secret.filterOnly = true;
    columns.insertOrReplace(secret);
    return columns;
}

inline utils::JsonValuePtr gridfilterJson(std::string_view text)
{
    return utils::JsonValue::parseTextShared(text, true);
}

// One test database with the small table the fragments run against, and a real connection to it for
// the server's own quoting.
class GridFilterDatabase
{
public:
    GridFilterDatabase() : m_database("gridfilter")
    {
        m_database.query(
            "CREATE TABLE gf_items (id INT PRIMARY KEY, name VARCHAR(64) NULL, grp INT NULL, amount INT NULL,"
            " created DATETIME NULL, flag TINYINT NULL, uid BINARY(16) NULL, digest VARBINARY(20) NULL,"
            " owner CHAR(36) NULL, payload VARCHAR(64) NULL, secret VARCHAR(16) NULL);"
            "CREATE TABLE gf_tags (item INT NOT NULL, name VARCHAR(64) NOT NULL);"
            "INSERT INTO gf_items VALUES"
            " (1, 'alpha', 7, 10, '2024-03-01 10:00:00', 1,"
            "  UNHEX('0123456789ABCDEF0123456789ABCDEF'), UNHEX('DEADBEEF'), NULL, NULL, NULL),"
            " (2, '50% off', 7, 20, '2024-03-10 12:00:00', 0, NULL, UNHEX('CAFE'), NULL, NULL, NULL),"
            " (3, 'o''brien', NULL, 5, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
            " (4, 'a_b\\\\c', 0, NULL, '2024-02-01 00:00:00', 1, NULL, NULL, NULL, NULL, NULL),"
            " (5, NULL, 8, 100, NULL, 0, NULL, NULL, NULL, NULL, NULL);"
            "INSERT INTO gf_tags VALUES (1, 'red'), (2, 'blue'), (3, 'red');");
        m_connection = m_driver.createConnection(m_database.settings(), m_reporter, vqtest::realTime());
    }

    dbc::Connection& connection() { return *m_connection; }

    // The ids of the rows the statement returns, one per line, in its order.
    std::string ids(const std::string& sql) const { return m_database.query(sql); }
    std::string query(const std::string& sql) const { return m_database.query(sql); }

private:
    vqtest::MariaDbDatabase m_database;
    dbc::my_sql::DriverImpl m_driver;
    vqtest::RecordingReporter m_reporter;
    dbc::ConnectionPtr m_connection;
};

}  // namespace gridfilter_test
