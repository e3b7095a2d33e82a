#pragma once

namespace utils
{
class ConfigurationManager;
}

namespace entry
{

// Kinds of crash dump, as `Server.Dump` names them.
enum CrashDumpMode : int
{
    CrashDumpNone = 0,
    CrashDumpMini = 1,
    CrashDumpFull = 2,
};

// `Server.Dump` by name ("None", "Mini", "Full", any case) or value; 1 when absent or unknown.
int readCrashDumpMode(const utils::ConfigurationManager& configuration);

// Lets the kernel write a core file of the chosen kind when the process crashes: none turns core files off,
// mini keeps the system's choice of mappings, full adds every mapping. Never throws; failures are ignored.
void configureCrashDumps(const utils::ConfigurationManager& configuration);

}  // namespace entry
