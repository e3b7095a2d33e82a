#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
// directories. Throws boost::filesystem::filesystem_error when the directory cannot be read.
std::uint64_t directorySize(const std::u16string& path);

}  // namespace utils
