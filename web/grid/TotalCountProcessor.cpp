/*
 * Reads one count from the first row into the session, which stays unchanged when there is no row.
 */
#include "web/grid/TotalCountProcessor.h"

namespace json_generator
{

TotalCountProcessor::TotalCountProcessor(SessionData& session) : m_session(session) {}

void TotalCountProcessor::process(dbc::ResultSet& rows, const std::vector<const ColumnInfo*>&)
{
    if (!rows.next())
        return;
    const std::uint64_t count = rows.isNull(0) ? 0 : static_cast<std::uint64_t>(rows.getInt64(0));
    // 100000 is stored as real; 100001 is stored as 100000 and not real.
    m_session.isTotalCountReal = count < kCountCap + 1;
    m_session.totalCount = m_session.isTotalCountReal ? count : count - 1;
}

}  // namespace json_generator
