#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/grid/GridStatementKind.h"

using json_generator::GridStatementKind;

TEST(GridStatementKindTest, TheFirstWordDecidesAndAWithStatementWritesOnlyThroughAKeyword)
{
    struct Case
    {
        std::string text;
        GridStatementKind kind;
    };
    const std::vector<Case> cases = {
        {"create temporary table t (id INT)", GridStatementKind::Command},
        {"DROP TEMPORARY TABLE IF EXISTS t", GridStatementKind::Command},
        {"Truncate TABLE t", GridStatementKind::Command},
        {"IF OBJECT_ID(N'tempdb..#t') IS NULL CREATE TABLE #t (id INT)", GridStatementKind::Command},
        {"INSERT INTO t SELECT 1", GridStatementKind::Update},
        {"update t SET a = 1", GridStatementKind::Update},
        {"SELECT * FROM t FOR UPDATE", GridStatementKind::Query},
        // Leading blanks match no prefix.
        {" INSERT INTO t SELECT 1", GridStatementKind::Query},
        {"\nSELECT 1", GridStatementKind::Query},
        {"CREATE\tTABLE t (id INT)", GridStatementKind::Query},
        // A WITH query that only reads, whatever its texts contain.
        {"WITH a AS (SELECT last_updated FROM t) SELECT last_updated FROM a", GridStatementKind::Query},
        {"WITH a AS (SELECT 'UPDATE' AS s) SELECT s FROM a", GridStatementKind::Query},
        {"WITH a AS (SELECT 'it''s an insert' AS s) SELECT s FROM a", GridStatementKind::Query},
        {"WITH a AS (SELECT 'a\\' delete' AS s) SELECT s FROM a", GridStatementKind::Query},
        {"WITH a AS (SELECT `update`, \"insert\", [delete] FROM t) SELECT * FROM a", GridStatementKind::Query},
        {"WITH a AS (SELECT 1 /* update later */) SELECT * FROM a -- or insert\n", GridStatementKind::Query},
        {"WITH a AS (SELECT updated_by, insert_time, undeleted FROM t) SELECT * FROM a", GridStatementKind::Query},
        // A WITH statement that writes.
        {"WITH a AS (SELECT 1 AS id) INSERT INTO t SELECT id FROM a", GridStatementKind::Update},
        {"with a as (select 1 as id) update t join a on a.id = t.id set t.x = 1", GridStatementKind::Update},
        {"WITH a AS (SELECT 'x''' AS s)\nDELETE FROM t", GridStatementKind::Update},
        {"WITH a AS (SELECT 'a\\'' AS s) Update t SET y = 1", GridStatementKind::Update},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json_generator::classifyGridStatement(c.text), c.kind) << c.text;
}
