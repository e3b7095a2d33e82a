/*
 * Keeps the tally in a thread_local, so no locking is needed and no thread sees another's losses.
 */
#include "db/LostConnections.h"

namespace dbc
{

namespace
{

thread_local std::uint64_t t_lostConnections = 0;

}  // namespace

std::uint64_t lostConnectionsOnThisThread() noexcept
{
    return t_lostConnections;
}

void countLostConnectionOnThisThread() noexcept
{
    ++t_lostConnections;
}

}  // namespace dbc
