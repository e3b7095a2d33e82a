#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace machine_data
{

struct CpuInfo
{
    // Vendor and model joined without a separator; may be empty.
    std::string name;
    std::optional<std::uint32_t> physicalCores;
};

struct SystemError
{
    std::int32_t code = 0;
    std::string message;
};

// What the machine the server runs on looks like. Every query answers nothing when the system refuses the
// information; nothing throws. A reporter keeps per-process CPU samples and serves one thread.
class ISystemInfoReporter
{
public:
    // Process id to executable name.
    virtual std::optional<std::map<std::uint32_t, std::string>> getRunningProcesses() = 0;
    // Per cent of one processor that the process used since the previous call for it on this reporter;
    // nothing on the first call (it only takes the sample).
    virtual std::optional<double> getProcessCpuUsage(std::uint32_t processId) = 0;
    // The process's resident memory in bytes.
    virtual std::optional<std::uint64_t> getProcessMemoryUsage(std::uint32_t processId) = 0;
    virtual CpuInfo getCpuInfo() = 0;
    // Installed memory in MiB.
    virtual std::optional<std::uint64_t> getInstalledMemory() = 0;
    // The calling thread's last system error.
    virtual SystemError getLastSystemError() = 0;
    virtual ~ISystemInfoReporter() = default;
};

}  // namespace machine_data
