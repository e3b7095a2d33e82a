#include "resmod/runtime/ExitList.h"

#include <algorithm>
#include <cstring>

namespace resmod
{
namespace
{
constexpr std::size_t kFirstRoutines = 32;
constexpr std::size_t kLargestGrowthBytes = 4096;
constexpr std::size_t kSmallGrowth = 4;
}  // namespace

bool ExitList::grow() noexcept
{
    const auto growTo = [this](std::size_t capacity) {
        auto* routines = static_cast<Routine*>(m_services.allocate(capacity * sizeof(Routine)));
        if (routines == nullptr)
            return false;
        if (m_count != 0)
            std::memcpy(routines, m_routines, m_count * sizeof(Routine));
        m_services.release(m_routines);
        m_routines = routines;
        m_capacity = capacity;
        return true;
    };
    if (m_capacity == 0)
        return growTo(kFirstRoutines) || growTo(kSmallGrowth);
    const std::size_t growth = std::min(m_capacity, kLargestGrowthBytes / sizeof(Routine));
    return growTo(m_capacity + growth) || growTo(m_capacity + kSmallGrowth);
}

int ExitList::add(Routine routine) noexcept
{
    if (routine == nullptr)
        return -1;
    const std::uint64_t lock = m_lock;
    if (lock != 0)
        m_services.enterLock(lock);
    int answer = 0;
    if (m_count == m_capacity && !grow())
        answer = -1;
    else
        m_routines[m_count++] = routine;
    if (lock != 0)
        m_services.leaveLock(lock);
    return answer;
}

void ExitList::createLock() noexcept
{
    if (m_lock == 0)
        m_lock = m_services.createLock();
}

void ExitList::runAll() noexcept
{
    if (m_lock != 0)
    {
        m_services.destroyLock(m_lock);
        m_lock = 0;
    }
    while (m_count != 0)
        m_routines[--m_count]();
    m_services.release(m_routines);
    m_routines = nullptr;
    m_capacity = 0;
}
}  // namespace resmod
