#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace corelib
{
// Every module lives in the modules directory in a folder named after its module file, with one sub-folder per
// build (decimal) that holds the file "<name>.dll". Folder names begin with the module prefix, the first two
// letters of the core's name; the updater's tidying removes everything else.
constexpr std::string_view kModuleCoreName = "modcore";
constexpr std::string_view kModulePrefix = "mo";
constexpr std::string_view kModuleFileExtension = ".dll";

// The module file: "<directory>/<name>.dll" when it exists and is not empty; else the highest build B
// (1 <= B <= 0xFFFFFFFE, the whole folder name decimal) whose "<directory>/<name>/<B>/<name>.dll" is not empty.
std::optional<std::filesystem::path> findModuleFile(const std::filesystem::path& directory, std::string_view name);

// Parses a whole text as a decimal build number in 1..0xFFFFFFFE.
std::optional<std::uint32_t> parseBuildFolderName(std::string_view name);

}  // namespace corelib
