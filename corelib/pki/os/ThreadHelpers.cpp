#include "corelib/pki/os/ThreadHelpers.h"

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace corelib
{

std::uint64_t threadIdOf(const pthread_t* thread) noexcept
{
    const std::uint64_t id =
        thread == nullptr ? static_cast<std::uint64_t>(::syscall(SYS_gettid)) : static_cast<std::uint64_t>(*thread);
    return id == 0 ? ~std::uint64_t{0} : id;
}

bool threadJoin(pthread_t thread, std::uint32_t* exitCode) noexcept
{
    void* result = nullptr;
    const int joined = ::pthread_join(thread, &result);
    if (exitCode != nullptr)
        *exitCode = joined == 0 ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(result))
                                : static_cast<std::uint32_t>(joined);
    return joined == 0;
}

std::int64_t randomBytes(void* buffer, std::uint64_t length) noexcept
{
    if (length >= 0xFFFFFFFFULL || (buffer == nullptr && length > 0))
        return -1;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint64_t filled = 0;
    while (filled < length)
    {
        const ssize_t got = ::getrandom(bytes + filled, length - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        filled += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::int64_t>(length);
}

}  // namespace corelib
