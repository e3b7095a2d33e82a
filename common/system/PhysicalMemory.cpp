#include "common/system/PhysicalMemory.h"

#include <sys/sysinfo.h>
#include <unistd.h>

namespace machine_data
{

std::uint64_t readPhysicalMemoryMiB()
{
    struct sysinfo info
    {
    };
    if (::sysinfo(&info) == 0 && info.totalram > 0)
        return physicalMemoryMiB(static_cast<std::uint64_t>(info.totalram) * (info.mem_unit ? info.mem_unit : 1));
    // The second source, as the system offers one when the first fails.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return physicalMemoryMiB(static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize));
}

}  // namespace machine_data
