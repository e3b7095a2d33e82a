#include "platform/modules/ModuleFileLookup.h"

#include <cstdint>
#include <string>
#include <system_error>

namespace corelib
{
namespace
{
bool isNonEmptyFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size > 0;
}
}  // namespace

std::optional<std::uint32_t> parseBuildFolderName(std::string_view name)
{
    if (name.empty() || name.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : name)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value < 1 || value > 0xFFFFFFFEull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::filesystem::path> findModuleFile(const std::filesystem::path& directory, std::string_view name)
{
    const std::string fileName = std::string(name) + std::string(kModuleFileExtension);
    const std::filesystem::path direct = directory / fileName;
    if (isNonEmptyFile(direct))
        return direct;

    const std::filesystem::path moduleFolder = directory / std::string(name);
    std::error_code error;
    std::filesystem::directory_iterator entries(moduleFolder, error);
    if (error)
        return std::nullopt;
    std::optional<std::uint32_t> best;
    for (const auto& entry : entries)
    {
        const auto build = parseBuildFolderName(entry.path().filename().string());
        if (!build || (best && *build <= *best))
            continue;
        if (isNonEmptyFile(entry.path() / fileName))
            best = build;
    }
    if (!best)
        return std::nullopt;
    return moduleFolder / std::to_string(*best) / fileName;
}

}  // namespace corelib
