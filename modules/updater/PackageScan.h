#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "modules/updater/ComponentList.h"

namespace updater
{
class UpdateFileVerifier;

// The folders of the download folder ("updfiles") that keep packages between runs, by channel.
inline constexpr std::string_view kContinuousFolder = "continuous";
inline constexpr std::string_view kPreliminaryFolder = "preliminary";
inline constexpr std::string_view kReverseFolder = "reverse";

// Adds the packages of a folder whose names end in ".dll.nup" (folders and links skipped): each verifies, and the
// section "update_info" of its header reads as a record (a header without a category is a module package of this
// platform). The record gets flag 0x200 and addFlags, the package's path in file, and its file size when the header
// names none; with onlyModules only module packages are kept, with skipKnown none the list already holds. A package
// that does not verify or has no usable header is deleted, so that it is fetched again. The number added.
// Packages larger than maxBytes are none the updater would have downloaded.
std::size_t scanPackages(const std::filesystem::path& folder, ComponentList& list, std::uint32_t addFlags,
                         bool onlyModules, bool skipKnown, const UpdateFileVerifier& verifier, std::uint64_t maxBytes);

// The packages kept in updfiles and its folders "continuous", "preliminary" (flagged 0x2000) and "reverse"; the
// number added.
std::size_t scanDownloadFolder(const std::filesystem::path& updfiles, ComponentList& list,
                               const UpdateFileVerifier& verifier, std::uint64_t maxBytes);

}  // namespace updater
