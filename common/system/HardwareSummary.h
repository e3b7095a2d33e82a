#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace machine_data
{

// The server machine as telemetry reports it.
struct HardwareSummary
{
    std::string osCaption;
    // The processor's name with its clock rate; empty when it cannot be read.
    std::string processorName;
    std::uint64_t memoryMiB = 0;
};

// Where the summary's values come from; each defaults to the running system.
struct HardwareSummarySources
{
    std::function<std::optional<std::string>()> osCaption;
    std::function<bool(std::u16string& name, std::size_t capacity, bool appendClockRate)> processorName;
    std::function<std::uint64_t()> physicalMemoryMiB;
};

// Nothing when the operating system's caption cannot be read (and then nothing else is read); a
// processor that cannot be named leaves `processorName` empty. No state, no lock: any thread may call it.
std::optional<HardwareSummary> readHardwareSummary(const HardwareSummarySources& sources = {});

}  // namespace machine_data
