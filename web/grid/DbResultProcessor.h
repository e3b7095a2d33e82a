#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/ResultSet.h"
#include "web/grid/ColumnInfo.h"

namespace json_generator
{

// Consumes the last result set of a grid query: writes JSON or CSV, fills a query session or counts.
class DbResultProcessor
{
public:
    virtual ~DbResultProcessor() = default;
    // The columns are the query's requested columns in select order.
    virtual void process(dbc::ResultSet& rows, const std::vector<const ColumnInfo*>& columns) = 0;
    // The row limit the engine applies to the last statement; 0 for none.
    virtual std::uint64_t rowLimit() const { return 0; }
    // True keeps the query session unlimited and never topped up.
    virtual bool requiresFullSession() const { return false; }

    // When it holds a value, the engine stores its time total in milliseconds there after the run.
    std::optional<std::uint64_t> totalTime;
};

}  // namespace json_generator
