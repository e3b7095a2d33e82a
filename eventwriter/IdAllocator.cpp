#include "eventwriter/IdAllocator.h"

#include <utility>

#include "db/access/IDatabaseServerData.h"

namespace eventwriter
{

IdAllocator::IdAllocator(std::string table, std::string column) : m_table(std::move(table)), m_column(std::move(column))
{
}

IdAllocator& IdAllocator::events()
{
    static IdAllocator allocator("events", "eventId");
    return allocator;
}

IdAllocator& IdAllocator::processes()
{
    static IdAllocator allocator("processes", "processId");
    return allocator;
}

void IdAllocator::initialize(da::IDatabaseServerData& server)
{
    std::lock_guard lock(m_mutex);
    if (m_initialized)
        return;
    const std::optional<std::pair<std::int64_t, std::int64_t>> range = server.getMinMax(m_table, m_column);
    if (!range)
        // Without a known maximum nothing tells where stored ids end: numbering from the fixed start
        // could hand out ids that exist, so the next worker asks again.
        return;
    m_nextId = range->second > 0 ? range->second + 1 : kFirstId;
    m_initialized = true;
}

std::int64_t IdAllocator::reserve(std::int64_t n)
{
    std::lock_guard lock(m_mutex);
    const std::int64_t first = m_nextId;
    m_nextId += n;
    m_initialized = true;
    return first;
}

bool IdAllocator::initialized() const
{
    std::lock_guard lock(m_mutex);
    return m_initialized;
}

}  // namespace eventwriter
