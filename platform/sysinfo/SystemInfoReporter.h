#pragma once

#include <filesystem>
#include <unordered_map>

#include "platform/sysinfo/ISystemInfoReporter.h"

namespace machine_data
{

// The reporter over Linux's /proc and /sys.
class SystemInfoReporter : public ISystemInfoReporter
{
public:
    explicit SystemInfoReporter(std::filesystem::path procRoot = "/proc", std::filesystem::path sysRoot = "/sys");

    std::optional<std::map<std::uint32_t, std::string>> getRunningProcesses() override;
    std::optional<double> getProcessCpuUsage(std::uint32_t processId) override;
    std::optional<std::uint64_t> getProcessMemoryUsage(std::uint32_t processId) override;
    CpuInfo getCpuInfo() override;
    std::optional<std::uint64_t> getInstalledMemory() override;
    SystemError getLastSystemError() override;

    // The name a process is listed under: a trailing ".exe" (lower case) is dropped when the name is longer
    // than three characters.
    static std::string listedName(std::string name);

private:
    struct ProcessCpuSample
    {
        std::int64_t creationTime = 0;  // clock ticks since boot
        std::int64_t cpuTime = 0;       // 100-ns units, user plus system
        std::int64_t sampleTime = 0;    // 100-ns units of the monotonic clock
    };

    std::filesystem::path m_procRoot;
    std::filesystem::path m_sysRoot;
    std::unordered_map<std::uint32_t, ProcessCpuSample> m_samples;
};

}  // namespace machine_data
