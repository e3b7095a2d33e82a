#pragma once

#include <cstdint>

namespace dbc
{

// The lost sessions the back ends have reported on the calling thread since it started. The connection
// manager hands out a connection used a moment ago without probing it first, unless this count has moved
// since: a session that died under its last user is then probed, and replaced, before its next one.
std::uint64_t lostConnectionsOnThisThread() noexcept;
// Called by a back end's error for a lost session.
void countLostConnectionOnThisThread() noexcept;

}  // namespace dbc
