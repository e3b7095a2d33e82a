#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace utils
{

using Sha1Digest = std::array<std::uint8_t, 20>;

// SHA-1 of the bytes; always true.
bool computeSha1(Sha1Digest& out, const void* data, std::size_t length);

// The whole content of a file; empty when it cannot be opened. binary is kept for the callers'
// sake: Linux makes no line-end translation.
std::string readFile(const std::u16string& path, bool binary);

// The sum of the sizes of the files below a directory, recursively, without following links to
// directories; what cannot be read is left out. Folders are created and dropped while this walks (a
// database's schemas and partitions): one gone before the walk reaches it is skipped and the walk goes on
// with the rest, where one iterator over the whole tree would end there and give a fraction of the size.
std::uint64_t directorySize(const std::filesystem::path& directory) noexcept;

// The same; throws boost::filesystem::filesystem_error when the directory itself cannot be read.
std::uint64_t directorySize(const std::u16string& path);

}  // namespace utils
