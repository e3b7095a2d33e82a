#pragma once

#include <cstdint>
#include <filesystem>

namespace platform
{

// The process that a thread of this machine belongs to (its thread group), read from the proc file
// system; 0 when the thread does not exist or cannot be read. procRoot is for tests.
std::uint32_t processIdOfThread(std::uint32_t threadId, const std::filesystem::path& procRoot = "/proc");

}  // namespace platform
