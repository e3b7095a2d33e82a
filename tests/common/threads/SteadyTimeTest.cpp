/*
 * Checks that a given time provider is used as it is, and that a null one yields a single real
 * provider shared by all threads.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/threads/RealTimeProvider.h"

namespace
{

using namespace utils::steady_time;

// Returns a constant, so a reading of 5 hours can only have come from this provider.
class FixedTimeProvider : public ITimeProvider
{
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::time_point(std::chrono::hours(5)); }
};

TEST(SteadyTimeTest, GivenProviderIsUsedAndNullGivesOneSharedRealProvider)
{
    FixedTimeProvider fixed;
    ITimeProvider* given = &fixed;
    EXPECT_EQ(&providerOrDefault(given), &fixed);
    EXPECT_EQ(providerOrDefault(given).now().time_since_epoch(), std::chrono::hours(5));

    // Created once even when many threads ask at the same time.
    ITimeProvider* none = nullptr;
    std::vector<const ITimeProvider*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only to its own slot, and the vector keeps its size, so no lock is
    // needed.
    for (auto& slot : seen)
        threads.emplace_back([&slot, &none] { slot = &providerOrDefault(none); });
    for (auto& thread : threads)
        thread.join();
    for (const auto* provider : seen)
        EXPECT_EQ(provider, &providerOrDefault(none));
    EXPECT_NE(dynamic_cast<const RealTimeProvider*>(seen.front()), nullptr);

    const auto before = std::chrono::steady_clock::now();
    // Taken between two direct readings of steady_clock, which shows that the default provider
    // follows that clock.
    const auto reading = providerOrDefault(none).now();
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, std::chrono::steady_clock::now());
}

}  // namespace
