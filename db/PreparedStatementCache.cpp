/*
 * Finds a statement through a slot per statement number, while a list ordered by last use makes
 * expiry cheap: only the front has to be looked at. Slots hold iterators into the list, so an
 * entry and its slot must change together. Statements are shared, so one that a caller still holds
 * survives its removal from the cache.
 */
#include "db/PreparedStatementCache.h"

#include <stdexcept>

#include "db/Connection.h"

namespace dbc
{
PreparedStatementCache::PreparedStatementCache(std::size_t slots, Connection& preparer,
                                               std::chrono::nanoseconds lifetime, TimeSource now)
    : m_slots(slots), m_preparer(preparer), m_lifetime(lifetime.count()), m_now(std::move(now))
{
    if (!m_now)
        throw std::invalid_argument("A prepared statement cache needs a clock");
}

PreparedStatementCache::~PreparedStatementCache() = default;

void PreparedStatementCache::remove(std::list<Entry>::iterator position)
{
    auto id = static_cast<std::size_t>(position->id);
    if (id < m_slots.size())
        m_slots[id].present = false;
    m_entries.erase(position);
}

void PreparedStatementCache::evictExpired(std::int64_t now)
{
    // The comparison is strict: with a lifetime of 300 s, an entry idle for exactly 300 s stays.
    // The loop may stop at the first fresh entry because all behind it were used later.
    while (!m_entries.empty() && now - m_entries.front().lastUse > m_lifetime)
        remove(m_entries.begin());
}

std::shared_ptr<PreparedStatement> PreparedStatementCache::get(const SqlRequest& request)
{
    // Expiry runs before the slot is read, so an expired statement is prepared again instead of
    // being returned and renewed.
    evictExpired(m_now());
    if (request.statementId < 0 || static_cast<std::size_t>(request.statementId) >= m_slots.size())
        throw std::out_of_range("Statement number outside the prepared statement cache");
    Slot& slot = m_slots[static_cast<std::size_t>(request.statementId)];
    if (slot.present)
    {
        if (slot.position->text == request.text)
        {
            // Splicing moves the node without copying it, so the iterator in the slot stays valid.
            m_entries.splice(m_entries.end(), m_entries, slot.position);
            slot.position->lastUse = m_now();
            return slot.position->statement;
        }
        remove(slot.position);  // the text of this number has changed
    }
    // Preparing comes before any bookkeeping: if it throws, the slot is still marked empty and the
    // next call tries again.
    std::shared_ptr<PreparedStatement> statement = m_preparer.prepareStatement(request);
    m_entries.push_back(Entry{statement, request.statementId, request.text, m_now()});
    slot.present = true;
    slot.position = std::prev(m_entries.end());
    return statement;
}

}  // namespace dbc
