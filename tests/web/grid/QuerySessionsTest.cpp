/*
 * Feeds small fake result sets to two processors and checks what they leave in a SessionData: its
 * rows, its total count and the flag that says whether that count is real. A case's text becomes a
 * FakeResultSet, process reads it, and the checks then look at the session the processor was built
 * on. SessionDataProcessor fills or merges the rows, while TotalCountProcessor takes over a count
 * and leaves the rows alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "support/FakeResultSet.h"
#include "web/grid/SessionData.h"
#include "web/grid/SessionDataProcessor.h"
#include "web/grid/TotalCountProcessor.h"

namespace query_sessions_test
{

using json_generator::SessionData;

// Result sets written as a VALUES list of integers, e.g. "(5),(3),(9)" or "(7,1),(NULL,2)", read as the
// server's results of such a list read: NULL for NULL, every cell an integer column.
class QuerySessionProcessorsTest : public ::testing::Test
{
protected:
    // Cells are cut at commas without trimming, so a space inside the parentheses would become
    // part of a value. Each '(' needs its ')'. "(7,1),(NULL,2)" gives the rows {"7","1"} and
    // {null,"2"}.
    static std::unique_ptr<vqtest::FakeResultSet> valuesList(const std::string& values)
    {
        std::vector<vqtest::FakeResultSet::Row> rows;
        for (std::size_t open = values.find('('); open != std::string::npos; open = values.find('(', open + 1))
        {
            const std::size_t close = values.find(')', open);
            vqtest::FakeResultSet::Row row;
            // For "(5)" open is 0 and close is 2, so substr(1, 1) yields "5".
            std::stringstream cells(values.substr(open + 1, close - open - 1));
            for (std::string cell; std::getline(cells, cell, ',');)
                row.push_back(cell == "NULL" ? std::nullopt : std::optional<std::string>(cell));
            rows.push_back(std::move(row));
        }
        // The first row sets the column count, so all rows of a list need its width. An empty list
        // still gets one column, which makes it a result without rows rather than one without
        // columns.
        std::vector<vqtest::FakeResultSet::Column> columns(rows.empty() ? 1 : rows.front().size(),
                                                           {"v", dbc::ColumnType_LongLong});
        return std::make_unique<vqtest::FakeResultSet>(std::move(columns), std::move(rows));
    }

    // The result set is a temporary that dies when this statement ends, so the values checked
    // later must have been stored in the session by then.
    void feed(json_generator::DbResultProcessor& processor, const std::string& values)
    {
        processor.process(*valuesList(values), {});
    }
    void feedEmpty(json_generator::DbResultProcessor& processor) { processor.process(*valuesList(""), {}); }
};

SessionData::Rows sessionRows(std::initializer_list<std::vector<std::int64_t>> rows)
{
    return SessionData::Rows(rows);
}

TEST_F(QuerySessionProcessorsTest, RowsAreReplacedOrMergedAndTheLimitDecidesWhetherTheCountIsReal)
{
    struct Case
    {
        const char* name;
        std::variant<SessionData::Keys, SessionData::Rows> before;
        std::uint64_t columnCount;
        std::optional<std::uint64_t> limit;
        bool replace;
        const char* values;
        std::variant<SessionData::Keys, SessionData::Rows> expected;
        bool real;
    };
    // With limit 2 three rows are one too many and the count is not real; with limit 3 it is. In
    // "keys into rows" the result has one row and the limit is 1, yet the count is not real: the
    // session's own 2 rows decide. A merge compares with the keys held before it, so (6),(6) adds
    // 6 twice.
    const std::vector<Case> cases{
        {"one row past the limit", SessionData::Keys{}, 1, 2, true, "(5),(3),(9)", SessionData::Keys{5, 3, 9}, false},
        {"exactly the limit", SessionData::Keys{}, 1, 3, true, "(5),(3),(9)", SessionData::Keys{5, 3, 9}, true},
        {"no limit", SessionData::Keys{}, 0, std::nullopt, true, "(5),(3),(9)", SessionData::Keys{5, 3, 9}, true},
        {"null key reads as 0", SessionData::Keys{}, 1, std::nullopt, true, "(NULL),(4)", SessionData::Keys{0, 4},
         true},
        {"replace drops rows of another shape", sessionRows({{1, 2}}), 1, std::nullopt, true, "(8)",
         SessionData::Keys{8}, true},
        {"merge appends only new keys", SessionData::Keys{5, 3, 9}, 1, 10, false, "(3),(9),(11)",
         SessionData::Keys{5, 3, 9, 11}, true},
        {"merge keeps a new key the result repeats", SessionData::Keys{5}, 1, 10, false, "(6),(6)",
         SessionData::Keys{5, 6, 6}, true},
        {"merge reaching the limit", SessionData::Keys{5, 3}, 1, 3, false, "(5),(3),(9),(11)",
         SessionData::Keys{5, 3, 9, 11}, false},
        {"two columns", SessionData::Keys{}, 2, std::nullopt, true, "(7,1),(7,2)", sessionRows({{7, 1}, {7, 2}}), true},
        {"merge of rows appends only new rows", sessionRows({{7, 1}, {7, 2}}), 2, std::nullopt, false, "(7,2),(8,1)",
         sessionRows({{7, 1}, {7, 2}, {8, 1}}), true},
        {"keys into rows change nothing", sessionRows({{7, 1}, {7, 2}}), 1, 1, false, "(3)",
         sessionRows({{7, 1}, {7, 2}}), false},
        {"rows into keys change nothing", SessionData::Keys{5}, 2, 5, false, "(7,1)", SessionData::Keys{5}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SessionData session;
        session.rows = c.before;
        json_generator::SessionDataProcessor processor(session, c.columnCount, c.limit, c.replace);
        // Asking for one row more than the limit is what tells "exactly the limit" from "more than
        // the limit"; 0 stands for no limit.
        EXPECT_EQ(processor.rowLimit(), c.limit ? *c.limit + 1 : 0);
        EXPECT_FALSE(processor.totalTime.has_value());
        feed(processor, c.values);
        EXPECT_EQ(session.rows, c.expected);
        // Holds even where the shapes differ and nothing is stored: the count then follows the
        // rows that stayed.
        EXPECT_EQ(session.totalCount, session.size());
        EXPECT_EQ(session.isTotalCountReal, c.real);
    }
}

TEST_F(QuerySessionProcessorsTest, CountIsCappedOneRowPastTheCountLimit)
{
    struct Case
    {
        const char* values;
        std::uint64_t total;
        bool real;
    };
    for (const Case& c : {Case{"(100001)", 100000, false}, Case{"(100000)", 100000, true}, Case{"(0)", 0, true},
                          Case{"(42)", 42, true}})
    {
        SCOPED_TRACE(c.values);
        SessionData session;
        // Two rows that match none of the counts show that the total comes from the result and not
        // from the session's size.
        session.rows = SessionData::Keys{1, 2};
        json_generator::TotalCountProcessor processor(session);
        EXPECT_EQ(processor.rowLimit(), 100001u);
        feed(processor, c.values);
        EXPECT_EQ(session.totalCount, c.total);
        EXPECT_EQ(session.isTotalCountReal, c.real);
        EXPECT_EQ(session.rows, (std::variant<SessionData::Keys, SessionData::Rows>(SessionData::Keys{1, 2})));
    }

    // A result without any row differs from a counted 0: both give a total of 0, but only the
    // "(0)" case above is real.
    SessionData empty;
    json_generator::TotalCountProcessor processor(empty);
    feedEmpty(processor);
    EXPECT_EQ(empty.totalCount, 0u);
    EXPECT_FALSE(empty.isTotalCountReal);
}

}  // namespace query_sessions_test
