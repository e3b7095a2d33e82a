#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace machine_data
{

class ISystemInfoReporter;

struct OperatingSystemDescription
{
    std::string caption;
    std::string processor;
    std::uint64_t memoryMiB = 0;
};

// One property of the operating system: "caption" is the distribution's display name (PRETTY_NAME of
// os-release); nothing for other properties or when the file cannot be read.
std::optional<std::string> queryOperatingSystemProperty(std::u16string_view property,
                                                        const std::filesystem::path& osRelease = "/etc/os-release");

// The caption, the processor text and the installed memory; nothing when any of them is unknown.
std::optional<OperatingSystemDescription>
describeOperatingSystem(ISystemInfoReporter& reporter, const std::filesystem::path& osRelease = "/etc/os-release");

}  // namespace machine_data
