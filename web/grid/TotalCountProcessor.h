#pragma once

#include <cstdint>
#include <vector>

#include "web/grid/DbResultProcessor.h"
#include "web/grid/SessionData.h"

namespace json_generator
{

// Stores the row count of a list's count statement in a count session. The statement counts at most
// one row past the cap, so a count above the cap is reported as the cap and as not real.
class TotalCountProcessor : public DbResultProcessor
{
public:
    static constexpr std::uint64_t kCountCap = 100000;

    explicit TotalCountProcessor(SessionData& session);

    void process(dbc::ResultSet& rows, const std::vector<const ColumnInfo*>& columns) override;
    std::uint64_t rowLimit() const override { return kCountCap + 1; }

private:
    SessionData& m_session;
};

}  // namespace json_generator
