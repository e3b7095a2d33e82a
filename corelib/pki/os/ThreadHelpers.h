#pragma once

#include <pthread.h>

#include <cstdint>

namespace corelib
{

// An identifier of the thread, never 0 (a 0 answer becomes all bits set): the kernel's thread id of the
// calling thread when thread is null, else the thread's own handle value, unique among running threads.
std::uint64_t threadIdOf(const pthread_t* thread) noexcept;

// Waits for the thread without a time limit; its exit code is the value the thread returned, cut to 32
// bits. True when the join succeeded (the thread is then released).
bool threadJoin(pthread_t thread, std::uint32_t* exitCode) noexcept;

// Fills the buffer from the kernel's generator: the length, or -1 for a length of 0xFFFFFFFF or more
// (the buffer untouched) or a failure.
std::int64_t randomBytes(void* buffer, std::uint64_t length) noexcept;

}  // namespace corelib
