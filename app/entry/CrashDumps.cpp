#include "app/entry/CrashDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <fstream>

#include "cloud/crashdump/CrashDumpSettings.h"
#include "common/config/ConfigurationManager.h"

namespace entry
{

int readCrashDumpMode(const utils::ConfigurationManager& configuration)
{
    static const utils::ConfigurationManager::EnumTable table = {{"None", 0}, {"Mini", 1}, {"Full", 2}};
    return configuration.getEnumValue("Server.Dump", table).value_or(CrashDumpMini);
}

void configureCrashDumps(const utils::ConfigurationManager& configuration)
{
    try
    {
        int mode = readCrashDumpMode(configuration);
        rlimit limit{};
        if (::getrlimit(RLIMIT_CORE, &limit) != 0)
            return;
        limit.rlim_cur = mode == CrashDumpNone ? 0 : limit.rlim_max;
        ::setrlimit(RLIMIT_CORE, &limit);
        if (mode == CrashDumpNone)
            return;
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        // Our own dump file in the Diagnostics folder, which the uploader sends; the core file still follows.
        crashdump::configureCrashDumps(configuration);
        if (mode == CrashDumpFull)
        {
            // Every kind of mapping: anonymous and file-backed, private and shared, ELF headers and huge pages.
            std::ofstream filter("/proc/self/coredump_filter");
            filter << "0x7f";
        }
    }
    catch (...)
    {
        // Crash dumps are a diagnostic aid; the server starts without them.
    }
}

}  // namespace entry
