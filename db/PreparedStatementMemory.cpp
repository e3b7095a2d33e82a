/*
 * Counts the bytes of prepared statements by passing allocations through one process-wide resource
 * to the default one. The deleter destroys a statement and returns its storage with the size and
 * alignment it carries.
 */
#include "db/PreparedStatementMemory.h"

#include <atomic>

#include "db/PreparedStatement.h"

namespace dbc
{
namespace
{

// Relaxed ordering is enough, since the number guards no other data.
std::atomic<std::int64_t> g_bytesInUse{0};

class CountingResource : public std::pmr::memory_resource
{
private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        // Allocation comes first: if it throws, nothing has been counted.
        void* p = std::pmr::get_default_resource()->allocate(bytes, alignment);
        g_bytesInUse.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
        return p;
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override
    {
        std::pmr::get_default_resource()->deallocate(p, bytes, alignment);
        g_bytesInUse.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    }
    // Only the same object is equal, so memory obtained elsewhere is not given back here and
    // subtracted from the count.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace

std::pmr::memory_resource& preparedStatementMemory()
{
    static CountingResource resource;
    return resource;
}

std::int64_t preparedStatementBytesInUse() noexcept
{
    return g_bytesInUse.load(std::memory_order_relaxed);
}

void PreparedStatementDeleter::operator()(PreparedStatement* statement) const noexcept
{
    if (!statement)
        return;
    // The storage starts at the most derived object, which need not be where this base lies.
    void* storage = dynamic_cast<void*>(statement);
    // The storage address has to be taken before this call, because dynamic_cast needs a living
    // object.
    statement->~PreparedStatement();
    if (m_resource)
        m_resource->deallocate(storage, m_size, m_align);
}

}  // namespace dbc
