/*
 * Keeps one atomic byte count under a fixed limit without a lock.
 */
#include "web/server/RequestMemoryBudget.h"

namespace web
{

bool RequestMemoryBudget::tryTake(std::uint64_t bytes) noexcept
{
    std::uint64_t used = m_used.load();
    do
    {
        // Subtracting from the limit, after the first test, keeps used + bytes from wrapping.
        if (bytes > m_limit || used > m_limit - bytes)
            return false;
    } while (!m_used.compare_exchange_weak(used, used + bytes));
    return true;
}

void RequestMemoryBudget::giveBack(std::uint64_t bytes) noexcept
{
    m_used.fetch_sub(bytes);
}

}  // namespace web
