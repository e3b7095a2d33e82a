#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small file and folder helpers of the updater's folders (modules, backup, Tesk). None of them follows a symbolic
// link: a link found in these folders is treated as a name, never as the place it points to.
namespace updater
{
// A decimal number of up to 20 digits without sign or spaces that fits 64 bits; none otherwise.
std::optional<std::uint64_t> parseDecimal64(std::string_view text);

// Whether the path is a folder itself, not a link to one.
bool isRealDirectory(const std::filesystem::path& path);

// A name that stays where it is joined: not empty, no separator, not "." or "..", no zero.
bool isPlainName(std::string_view name);

// The entries of a folder ("." and ".." excluded); none when it cannot be listed.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder);

// Deletes a file, a link (not what it points to) or a folder with all its contents; true when it is gone.
bool deleteTree(const std::filesystem::path& path);

}  // namespace updater
