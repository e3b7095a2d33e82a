#include "cloud/crashdump/CrashDumpSettings.h"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include "common/reporting/IReporting.h"
#include "common/utils/ProductIdentity.h"
#include "platform/crashdump/CAppCrashDumpSupport.h"
#include "platform/crashdump/LocalDumps.h"

namespace crashdump
{

namespace
{

constexpr int kEnumSettingDefault = 1;

[[noreturn]] void faultTheProcess()
{
    // Read through a volatile so that the compiler cannot see the null and turn the store into a trap.
    volatile int* volatile target = nullptr;
    *target = 1;
    std::abort();
}

}  // namespace

const utils::ConfigurationManager::EnumTable& crashDumpModeTable()
{
    static const utils::ConfigurationManager::EnumTable table = {
        {"None", CrashDumpNone}, {"Mini", CrashDumpMini}, {"Full", CrashDumpFull}};
    return table;
}

const utils::ConfigurationManager::EnumTable& dumpUploadModeTable()
{
    static const utils::ConfigurationManager::EnumTable table = {
        {"No", DumpUploadNo}, {"Yes", DumpUploadYes}, {"Debug", DumpUploadDebug}};
    return table;
}

int readEnumSetting(const utils::ConfigurationManager& configuration, std::string_view key,
                    const utils::ConfigurationManager::EnumTable& table)
{
    try
    {
        return configuration.getEnumValue(key, table).value_or(kEnumSettingDefault);
    }
    catch (...)
    {
        return kEnumSettingDefault;
    }
}

std::filesystem::path computeDiagnosticsFolder(const utils::ConfigurationManager& configuration)
{
    std::filesystem::path folder = configuration.appDataDirectory(true) / "Diagnostics";
    folder += std::filesystem::path::preferred_separator;
    return folder;
}

const std::filesystem::path& getDiagnosticsFolder(const utils::ConfigurationManager& configuration)
{
    static const std::filesystem::path folder = computeDiagnosticsFolder(configuration);
    return folder;
}

void configureCrashDumps(const utils::ConfigurationManager& configuration)
{
    try
    {
        const int mode = readEnumSetting(configuration, "Server.Dump", crashDumpModeTable());
        const std::filesystem::path& folder = getDiagnosticsFolder(configuration);
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        // A dump names the build it came from.
        platform::CAppCrashDumpSupport::instance().setContextText(std::string(utils::productDisplayName()) + " " +
                                                                  std::string(utils::productVersion()));
        platform::registerLocalDumps(mode, folder);
    }
    catch (...)
    {
        // Dumps are a diagnostic aid: the process starts without them.
    }
}

void configureCrashDumps()
{
    try
    {
        // Read before any sink exists: what the configuration would log goes nowhere.
        const utils::ConfigurationManager configuration(DummyIReporting::instance(), std::nullopt,
                                                        utils::ConfigurationManager::Role::Server);
        configureCrashDumps(configuration);
    }
    catch (...)
    {
        // As above: nothing here may keep the process from starting.
    }
}

bool scheduleCrashTest(const utils::ConfigurationManager& configuration)
{
    // A value that is not an integer counts as absent, like every typed setting: two defaults tell.
    constexpr std::int64_t kLow = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int64_t>::max();
    const std::int64_t seconds = configuration.getInt64AtPath("Common.CrashDumpIn", kLow);
    if (seconds == kLow && configuration.getInt64AtPath("Common.CrashDumpIn", kHigh) == kHigh)
        return false;
    std::thread([seconds] {
        if (seconds > 0)
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
        faultTheProcess();
    }).detach();
    return true;
}

}  // namespace crashdump
