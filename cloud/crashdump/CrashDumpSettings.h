#pragma once

#include <filesystem>
#include <string_view>

#include "common/config/ConfigurationManager.h"

namespace crashdump
{

// Server.Dump: the kind of local dump the program registers for itself.
enum CrashDumpMode : int
{
    CrashDumpNone = 0,
    CrashDumpMini = 1,
    CrashDumpFull = 2,
};

// Common.DumpUpload: which uploader the application creates.
enum DumpUploadMode : int
{
    DumpUploadNo = 0,
    DumpUploadYes = 1,
    DumpUploadDebug = 2,
};

const utils::ConfigurationManager::EnumTable& crashDumpModeTable();
const utils::ConfigurationManager::EnumTable& dumpUploadModeTable();

// The setting as a name of the table (any case, first match) or as the number of one of its rows; 1 when it
// is absent or anything else.
int readEnumSetting(const utils::ConfigurationManager& configuration, std::string_view key,
                    const utils::ConfigurationManager::EnumTable& table);

// The folder where dumps are collected: the data directory of the configuration's role ("AppDataDir" of the
// role's section in the INI file only), then "Diagnostics", with a trailing separator. Fixed by the first
// call of the process: later callers get that value whatever configuration they pass.
const std::filesystem::path& getDiagnosticsFolder(const utils::ConfigurationManager& configuration);
// The same computation without keeping the result.
std::filesystem::path computeDiagnosticsFolder(const utils::ConfigurationManager& configuration);

// The first step of the process: reads Server.Dump from a passing server configuration over the program's
// INI file and the environment, creates the Diagnostics folder and registers (or removes) the local dumps.
// Never throws.
void configureCrashDumps();
// The same over a given configuration.
void configureCrashDumps(const utils::ConfigurationManager& configuration);

// When Common.CrashDumpIn is set, a detached thread ends the process after that many seconds (at once for 0
// or less) with an access violation, so that the whole dump chain can be tried. True when it was scheduled.
bool scheduleCrashTest(const utils::ConfigurationManager& configuration);

}  // namespace crashdump
