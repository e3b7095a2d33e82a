#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>

namespace dbc
{

class PreparedStatement;

// The process-wide memory resource of prepared statements: passes requests to the default resource and
// counts the bytes in use, so the statements kept by caches on every thread can be measured.
std::pmr::memory_resource& preparedStatementMemory();
std::int64_t preparedStatementBytesInUse() noexcept;

// Destroys a prepared statement and returns its storage to the resource it came from.
class PreparedStatementDeleter
{
public:
    PreparedStatementDeleter() = default;
    PreparedStatementDeleter(std::pmr::memory_resource* resource, std::size_t size, std::size_t align)
        : m_resource(resource), m_size(size), m_align(align)
    {
    }

    void operator()(PreparedStatement* statement) const noexcept;

private:
    std::pmr::memory_resource* m_resource = nullptr;
    std::size_t m_size = 0;
    std::size_t m_align = alignof(std::max_align_t);
};

using PreparedStatementPtr = std::unique_ptr<PreparedStatement, PreparedStatementDeleter>;

// Builds a T (derived from PreparedStatement) in the prepared-statement memory resource.
template <typename T, typename... Args>
PreparedStatementPtr makePreparedStatement(Args&&... args)
{
    std::pmr::memory_resource& resource = preparedStatementMemory();
    void* storage = resource.allocate(sizeof(T), alignof(T));
    T* object = nullptr;
    try
    {
        object = new (storage) T(std::forward<Args>(args)...);
    }
    catch (...)
    {
        resource.deallocate(storage, sizeof(T), alignof(T));
        throw;
    }
    return PreparedStatementPtr(object, PreparedStatementDeleter(&resource, sizeof(T), alignof(T)));
}

}  // namespace dbc
