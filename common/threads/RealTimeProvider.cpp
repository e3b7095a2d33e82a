/*
 * Reads the steady clock and supplies a shared provider when the caller has none.
 */
#include "common/threads/RealTimeProvider.h"

namespace utils::steady_time
{

std::chrono::steady_clock::time_point RealTimeProvider::now() const
{
    return std::chrono::steady_clock::now();
}

ITimeProvider& providerOrDefault(ITimeProvider* const& provider)
{
    if (provider != nullptr)
        return *provider;
    // Built on the first null call; C++ makes this initialisation thread-safe.
    static RealTimeProvider instance;
    return instance;
}

}  // namespace utils::steady_time
