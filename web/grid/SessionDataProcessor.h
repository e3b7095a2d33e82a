#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "web/grid/DbResultProcessor.h"
#include "web/grid/SessionData.h"

namespace json_generator
{

// Fills a query session with the keys (or multi-column rows) of the select-into-session result:
// replaces what the session held, or merges in the rows it did not hold yet.
class SessionDataProcessor : public DbResultProcessor
{
public:
    // columnCount is the number of columns of the session table; a limit asks the engine for one row
    // more, so that a session that reaches it knows more rows match.
    SessionDataProcessor(SessionData& session, std::uint64_t columnCount, std::optional<std::uint64_t> limit,
                         bool replaceRows);

    void process(dbc::ResultSet& rows, const std::vector<const ColumnInfo*>& columns) override;
    std::uint64_t rowLimit() const override;

private:
    void processKeys(dbc::ResultSet& rows);
    void processRows(dbc::ResultSet& rows);

    SessionData& m_session;
    std::uint64_t m_columnCount;
    std::optional<std::uint64_t> m_limit;
    bool m_replaceRows;
};

}  // namespace json_generator
