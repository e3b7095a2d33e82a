#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

#include "common/system/UsableProcessors.h"

namespace
{

// The processors of the calling thread's mask, in order.
std::vector<int> allowedProcessors()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> processors;
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0)
        return processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask))
            processors.push_back(cpu);
    return processors;
}

// The count a thread held to the first `count` allowed processors sees; the test's own thread keeps its mask.
unsigned int countHeldTo(const std::vector<int>& processors, std::size_t count)
{
    unsigned int seen = 0;
    std::thread held([&] {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (std::size_t i = 0; i < count; ++i)
            CPU_SET(processors[i], &mask);
        if (::sched_setaffinity(0, sizeof mask, &mask) == 0)
            seen = machine_data::usableProcessorCount();
    });
    held.join();
    return seen;
}

TEST(UsableProcessors, CountsTheProcessorsOfTheAffinityMaskNotTheMachines)
{
    const std::vector<int> processors = allowedProcessors();
    ASSERT_FALSE(processors.empty());
    EXPECT_EQ(machine_data::usableProcessorCount(), processors.size());
    EXPECT_EQ(countHeldTo(processors, 1), 1u);
    if (processors.size() >= 2)
        EXPECT_EQ(countHeldTo(processors, 2), 2u);
}

}  // namespace
