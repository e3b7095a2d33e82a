#pragma once

#include <cstdint>
#include <memory_resource>
#include <utility>

#include "common/memory/LoggingMemoryResource.h"
#include "common/memory/PolymorphicAllocatorDeleter.h"
#include "db/PreparedStatement.h"

namespace dbc
{

class PreparedStatement;

// Every prepared statement (back ends and decorators) lives in one process-wide memory resource that
// counts the bytes under the allocation counter of PreparedStatement, so the statements kept by the
// caches of all threads can be measured.
using PreparedStatementDeleter = vqalloc::PolymorphicAllocatorDeleter<PreparedStatement>;
using PreparedStatementPtr = vqalloc::PolymorphicUniquePtr<PreparedStatement>;

inline std::pmr::memory_resource& preparedStatementMemory()
{
    return vqalloc::track::LoggingMemoryResource<PreparedStatement>::instance();
}

// Bytes counted so far (threads hand their tallies over in steps of 1024 bytes).
inline std::int64_t preparedStatementBytesInUse() noexcept
{
    return vqalloc::track::AllocationCounter::of<PreparedStatement>().value();
}

// Builds a T (derived from PreparedStatement) in the prepared-statement memory resource.
template <typename T, typename... Args>
PreparedStatementPtr makePreparedStatement(Args&&... args)
{
    return vqalloc::makePolymorphic<PreparedStatement, T>(preparedStatementMemory(), std::forward<Args>(args)...);
}

}  // namespace dbc
