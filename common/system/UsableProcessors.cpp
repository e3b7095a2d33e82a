#include "common/system/UsableProcessors.h"

#include <sched.h>

#include <thread>

namespace machine_data
{

unsigned int usableProcessorCount()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof mask, &mask) == 0)
    {
        const int count = CPU_COUNT(&mask);
        if (count > 0)
            return static_cast<unsigned int>(count);
    }
    return std::thread::hardware_concurrency();
}

}  // namespace machine_data
