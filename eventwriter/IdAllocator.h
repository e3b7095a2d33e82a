#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace da
{
class IDatabaseServerData;
}  // namespace da

namespace eventwriter
{

// Hands out the ids of rows the server numbers itself (events, processes), in blocks, so that writers
// loading rows at the same time never collide. It starts after the largest id stored when it is first
// initialised; ids are never handed out twice within the process.
class IdAllocator
{
public:
    // The first id of an empty table.
    static constexpr std::int64_t kFirstId = 10'000'000'001;

    IdAllocator(std::string table, std::string column);

    // The two process-wide allocators.
    static IdAllocator& events();
    static IdAllocator& processes();

    // Reads the largest stored id once (later calls do nothing). A failure of the data access leaves the
    // allocator uninitialised, so that the next caller tries again; its exception propagates.
    void initialize(da::IDatabaseServerData& server);
    // The first of n consecutive ids that nobody else gets.
    std::int64_t reserve(std::int64_t n);

    bool initialized() const;
    const std::string& table() const noexcept { return m_table; }
    const std::string& column() const noexcept { return m_column; }

private:
    const std::string m_table;
    const std::string m_column;
    mutable std::mutex m_mutex;
    bool m_initialized = false;
    std::int64_t m_nextId = kFirstId;
};

}  // namespace eventwriter
