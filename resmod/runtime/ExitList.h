#pragma once

#include <cstddef>
#include <cstdint>

namespace resmod
{
// What the exit list needs from its surroundings: memory and one lock, all from the module's host.
struct ExitListServices
{
    void* (*allocate)(std::uint64_t size) noexcept;
    void (*release)(void* block) noexcept;
    // A lock handle, 0 when none could be made.
    std::uint64_t (*createLock)() noexcept;
    void (*enterLock)(std::uint64_t lock) noexcept;
    void (*leaveLock)(std::uint64_t lock) noexcept;
    void (*destroyLock)(std::uint64_t lock) noexcept;
};

// The routines that undo the module's static objects, run in the reverse order of their registration when the
// module shuts down. The list starts with room for 32 routines and grows by its size (at most 4096 bytes at a
// time), or by 4 routines when that much cannot be had.
class ExitList
{
public:
    using Routine = void (*)() noexcept;

    explicit ExitList(const ExitListServices& services) noexcept : m_services(services) {}
    ExitList(const ExitList&) = delete;
    ExitList& operator=(const ExitList&) = delete;
    ~ExitList() = default;

    // 0, or -1 when the list cannot grow (the routine is then not registered).
    int add(Routine routine) noexcept;
    // Made once the static objects are built; registrations take it from then on.
    void createLock() noexcept;
    // Destroys the lock, runs the routines last first and releases the list.
    void runAll() noexcept;
    std::size_t size() const noexcept { return m_count; }
    std::size_t capacity() const noexcept { return m_capacity; }

private:
    bool grow() noexcept;

    ExitListServices m_services;
    Routine* m_routines = nullptr;
    std::size_t m_count = 0;
    std::size_t m_capacity = 0;
    std::uint64_t m_lock = 0;
};
}  // namespace resmod
