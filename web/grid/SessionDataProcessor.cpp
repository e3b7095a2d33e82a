#include "web/grid/SessionDataProcessor.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

namespace json_generator::session_data_processor_detail
{

std::int64_t readKey(dbc::ResultSet& rows, std::uint32_t index)
{
    return rows.isNull(index) ? 0 : rows.getInt64(index);
}

}  // namespace json_generator::session_data_processor_detail

namespace json_generator
{

SessionDataProcessor::SessionDataProcessor(SessionData& session, std::uint64_t columnCount,
                                           std::optional<std::uint64_t> limit, bool replaceRows)
    : m_session(session), m_columnCount(columnCount), m_limit(limit), m_replaceRows(replaceRows)
{
}

std::uint64_t SessionDataProcessor::rowLimit() const
{
    return m_limit ? *m_limit + 1 : 0;
}

void SessionDataProcessor::process(dbc::ResultSet& rows, const std::vector<const ColumnInfo*>&)
{
    if (m_columnCount < 2)
        processKeys(rows);
    else
        processRows(rows);
    m_session.totalCount = m_session.size();
    m_session.isTotalCountReal = !m_limit || m_session.totalCount < *m_limit + 1;
}

void SessionDataProcessor::processKeys(dbc::ResultSet& rows)
{
    SessionData::Keys keys;
    if (const std::optional<std::uint64_t> known = rows.rowCount())
        keys.reserve(*known);
    while (rows.next())
        keys.push_back(session_data_processor_detail::readKey(rows, 0));

    if (m_replaceRows)
    {
        m_session.rows = std::move(keys);
        return;
    }
    auto* held = std::get_if<SessionData::Keys>(&m_session.rows);
    if (held == nullptr)
        return;
    // Only keys held before the merge are skipped: a key the new result repeats is kept twice, as the
    // list itself shows it twice.
    const std::unordered_set<std::int64_t> before(held->begin(), held->end());
    for (const std::int64_t key : keys)
        if (!before.contains(key))
            held->push_back(key);
}

void SessionDataProcessor::processRows(dbc::ResultSet& rows)
{
    SessionData::Rows read;
    while (rows.next())
    {
        std::vector<std::int64_t> row;
        row.reserve(m_columnCount);
        for (std::uint64_t column = 0; column < m_columnCount; ++column)
            row.push_back(session_data_processor_detail::readKey(rows, static_cast<std::uint32_t>(column)));
        read.push_back(std::move(row));
    }

    if (m_replaceRows)
    {
        m_session.rows = std::move(read);
        return;
    }
    auto* held = std::get_if<SessionData::Rows>(&m_session.rows);
    if (held == nullptr)
        return;
    const std::set<std::vector<std::int64_t>> before(held->begin(), held->end());
    for (auto& row : read)
        if (!before.contains(row))
            held->push_back(std::move(row));
}

}  // namespace json_generator
