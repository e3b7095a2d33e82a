#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "platform/modules/ModuleAbi.h"

// The module's link to its host: the callback it was given, the routine it passes core messages to, its flags and
// handle. Everything is written once while the module loads and only read afterwards.
namespace resmod
{
namespace kmf = korvan_modules_framework;

namespace reply
{
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kUndecodable = 5000;
constexpr std::uint32_t kNotHandled = 7000;
constexpr std::uint32_t kInitFailed = 7001;
constexpr std::uint32_t kNoMemory = 7002;
constexpr std::uint32_t kMissingArgument = 7010;
constexpr std::uint32_t kInvalid = 7011;
constexpr std::uint32_t kNotUtf8 = 7013;
constexpr std::uint32_t kNoHost = 7015;
constexpr std::uint32_t kBufferTooSmall = 18002;
constexpr std::uint32_t kNoSuchText = 18003;
constexpr std::uint32_t kUnknownLanguage = 18006;
constexpr std::uint32_t kModuleChanged = 18008;
}  // namespace reply

namespace flag
{
constexpr std::uint32_t kKeepBlocks = 0x4000;
constexpr std::uint32_t kNoVersionCheck = 0x8000;
}  // namespace flag

struct RuntimeState
{
    kmf::ModuleCallback host = nullptr;
    kmf::ModuleCallback next = nullptr;
    std::uint64_t third = 0;
    std::uint64_t fourth = 0;
    std::uint32_t flags = 0;
    std::uint64_t handle = 0;
};

const RuntimeState& runtime() noexcept;

// Calls a host service (array form); 7015 without a host.
std::uint32_t callHost(std::uint32_t service, std::initializer_list<std::uint64_t> slots) noexcept;
// Sends a message to the next routine towards the framework core (array form); 7015 without one.
std::uint32_t callNext(std::uint32_t message, std::initializer_list<std::uint64_t> slots) noexcept;

template <typename T>
std::uint64_t slot(T value) noexcept
{
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
    else
        return static_cast<std::uint64_t>(value);
}

template <typename T>
T slotPointer(std::uint64_t value) noexcept
{
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(value));
}

// Host memory (100/101/102); null when the host cannot supply it.
void* hostAllocate(std::uint64_t size) noexcept;
void hostFree(void* block) noexcept;
// Seconds since 1970 from the host clock (2002); 0 when the clock is unavailable.
std::int64_t hostNow() noexcept;

// A recursive host lock (2110-2113); a lock that could not be created does nothing.
class HostLock
{
public:
    HostLock() noexcept;
    ~HostLock();
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
    bool exists() const noexcept { return m_handle != 0; }
    void enter() const noexcept;
    void leave() const noexcept;

private:
    std::uint64_t m_handle = 0;
};

class HostLockGuard
{
public:
    explicit HostLockGuard(const HostLock& lock) noexcept : m_lock(lock) { m_lock.enter(); }
    ~HostLockGuard() { m_lock.leave(); }
    HostLockGuard(const HostLockGuard&) = delete;
    HostLockGuard& operator=(const HostLockGuard&) = delete;

private:
    const HostLock& m_lock;
};

// The allocator the module hands with every container it makes itself: host memory.
const kmf::ModuleAllocator& moduleAllocator() noexcept;

}  // namespace resmod
