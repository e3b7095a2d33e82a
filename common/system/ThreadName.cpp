#include "common/system/ThreadName.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace utils
{

namespace
{

constexpr std::size_t maxThreadNameBytes = 15;

// Length of the name cut to the kernel's limit without splitting a UTF-8 sequence.
std::size_t cutLength(const char* name) noexcept
{
    std::size_t length = std::strlen(name);
    if (length <= maxThreadNameBytes)
        return length;
    length = maxThreadNameBytes;
    // Step back over continuation bytes so that the cut lands on the start of a character.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

}  // namespace

std::uint32_t currentThreadId() noexcept
{
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

void setThreadName(std::uint32_t threadId, const char* name) noexcept
{
    if (name == nullptr)
        return;
    char cut[maxThreadNameBytes + 1] = {};
    std::memcpy(cut, name, cutLength(name));

    if (threadId == 0 || threadId == currentThreadId())
    {
        ::pthread_setname_np(::pthread_self(), cut);
        return;
    }

    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", threadId);
    if (std::FILE* file = std::fopen(path, "w"))
    {
        std::fputs(cut, file);
        std::fclose(file);
    }
}

std::string_view currentThreadName(char (&buffer)[16]) noexcept
{
    buffer[0] = '\0';
    if (::pthread_getname_np(::pthread_self(), buffer, sizeof buffer) != 0)
        return {};
    return std::string_view(buffer);
}

}  // namespace utils
