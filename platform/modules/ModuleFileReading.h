#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace korvan_modules_framework
{
// Reads a whole regular file, at most maxSize bytes; none when it cannot be read or is larger.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& file, std::uint64_t maxSize);

// The path that opens the same file as an open descriptor, whatever the file's own path names by then.
std::filesystem::path openedFilePath(int descriptor);

}  // namespace korvan_modules_framework
