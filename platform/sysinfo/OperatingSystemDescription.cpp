#include "platform/sysinfo/OperatingSystemDescription.h"

#include <fstream>

#include "platform/sysinfo/ISystemInfoReporter.h"

namespace machine_data
{

std::optional<std::string> queryOperatingSystemProperty(std::u16string_view property,
                                                        const std::filesystem::path& osRelease)
{
    if (property != u"caption" && property != u"Caption")
        return std::nullopt;
    std::ifstream in(osRelease);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("PRETTY_NAME=", 0) != 0)
            continue;
        std::string value = line.substr(12);
        // Shell quoting of os-release: the value may be in double or single quotes.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

std::optional<OperatingSystemDescription> describeOperatingSystem(ISystemInfoReporter& reporter,
                                                                  const std::filesystem::path& osRelease)
{
    auto caption = queryOperatingSystemProperty(u"caption", osRelease);
    auto memory = reporter.getInstalledMemory();
    if (!caption || !memory)
        return std::nullopt;
    return OperatingSystemDescription{std::move(*caption), reporter.getCpuInfo().name, *memory};
}

}  // namespace machine_data
