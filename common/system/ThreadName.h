#pragma once

#include <cstdint>
#include <string_view>

namespace utils
{

// Id of the calling thread as the kernel knows it (the id that /proc/self/task lists).
std::uint32_t currentThreadId() noexcept;

// Names a thread for debuggers, ps and top. Linux keeps at most 15 bytes, so longer names are cut
// (at a UTF-8 character boundary); naming never fails for the caller. A thread id other than the
// calling thread's is named through /proc; 0 stands for the calling thread.
void setThreadName(std::uint32_t threadId, const char* name) noexcept;

// Name of the calling thread as the kernel keeps it; empty when it cannot be read.
std::string_view currentThreadName(char (&buffer)[16]) noexcept;

}  // namespace utils
