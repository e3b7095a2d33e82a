/*
 * Holds the settings of the reputation protocol in one state object for the whole process. Host
 * names, server key and port are guarded by its mutex and handed out as copies, while the SSL flag
 * and the server time are atomics read without it. The last three functions are stateless and
 * decode single reply bytes.
 */
#include "cloud/reputation/VexornSettings.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace cloudutils
{

namespace
{

// The service's own signing key; private servers bring theirs.
constexpr std::array<std::uint8_t, 32> kBuiltInServerKey = {
    0x19, 0x53, 0x8F, 0x95, 0x10, 0x1D, 0x70, 0x68, 0xD7, 0xAB, 0xFC, 0x33, 0x9D, 0xB7, 0xB8, 0x97,
    0x88, 0x15, 0x31, 0xC6, 0x58, 0x68, 0x60, 0x6F, 0xD4, 0x43, 0xD7, 0xF5, 0xA1, 0xE3, 0xB2, 0xE3};

struct VexornState
{
    std::mutex mutex;
    std::string customServerName;
    std::optional<std::array<std::uint8_t, 32>> customServerKey;
    std::string defaultHost = kVexornDefaultHost;
    std::uint16_t port = 0;
    std::atomic<bool> ssl{false};
    std::atomic<std::int64_t> serverTime{0};
};

VexornState& state()
{
    // Built on the first call, so code that runs during static initialisation can use the settings
    // too; the language makes this construction thread-safe.
    static VexornState instance;
    return instance;
}

}  // namespace

void vexornSetCustomServerName(const std::string& name)
{
    std::lock_guard lock(state().mutex);
    state().customServerName = name.substr(0, 255);
}

std::string vexornCustomServerName()
{
    std::lock_guard lock(state().mutex);
    return state().customServerName;
}

bool vexornSetCustomServerKey(const std::uint8_t* key, std::size_t length)
{
    std::lock_guard lock(state().mutex);
    if (key == nullptr || length == 0)
    {
        state().customServerKey.reset();
        return true;
    }
    // A wrong length leaves the former key in place.
    if (length != 32)
        return false;
    std::array<std::uint8_t, 32> value{};
    std::memcpy(value.data(), key, 32);
    state().customServerKey = value;
    return true;
}

std::optional<std::array<std::uint8_t, 32>> vexornCustomServerKey()
{
    std::lock_guard lock(state().mutex);
    return state().customServerKey;
}

std::array<std::uint8_t, 32> vexornVerificationKey()
{
    std::lock_guard lock(state().mutex);
    return state().customServerKey.value_or(kBuiltInServerKey);
}

void vexornSetSslEnabled(bool enabled)
{
    state().ssl = enabled;
}

bool vexornIsSslEnabled()
{
    return state().ssl;
}

void vexornSetDefaultServer(const std::string& host, std::uint16_t port)
{
    std::lock_guard lock(state().mutex);
    state().defaultHost = host.empty() ? std::string(kVexornDefaultHost) : host.substr(0, 255);
    state().port = port;
}

std::string vexornDefaultServer()
{
    std::lock_guard lock(state().mutex);
    return state().defaultHost;
}

std::uint16_t vexornServerPort()
{
    std::lock_guard lock(state().mutex);
    return state().port;
}

std::int64_t vexornRememberedServerTime()
{
    return state().serverTime;
}

void vexornRememberServerTime(std::int64_t seconds)
{
    std::int64_t current = state().serverTime;
    // A failed exchange reloads current and the test runs again, so a newer time stored by another
    // thread is kept. With 200 stored, 100 changes nothing; 0 means none yet, so any value
    // replaces it.
    while ((current == 0 || seconds > current) && !state().serverTime.compare_exchange_weak(current, seconds))
    {
    }
}

void vexornResetSettings()
{
    std::lock_guard lock(state().mutex);
    state().customServerName.clear();
    state().customServerKey.reset();
    state().defaultHost = kVexornDefaultHost;
    state().port = 0;
    state().ssl = false;
    state().serverTime = 0;
}

std::uint32_t vexornAgeDays(std::uint8_t value)
{
    static constexpr std::uint32_t kDays[] = {1, 2, 3, 5, 8, 15, 30, 92, 183, 366, 731, 1826, 2555};
    const unsigned index = value & 0x0F;
    // 0x7A has index 10, which is 731 days. Indexes 13 to 15 lie past the table and give its last
    // value.
    return index < 13 ? kDays[index] : 2555;
}

std::uint32_t vexornReputation(std::uint8_t value)
{
    return value >> 4;
}

std::uint64_t vexornVolume(std::uint8_t value)
{
    // The low four bits are a power of ten: 3 gives 1000, and the largest, 15, gives 10^15, which
    // fits in 64 bits.
    std::uint64_t volume = 1;
    for (unsigned i = 0; i < (value & 0x0Fu); ++i)
        volume *= 10;
    return volume;
}

}  // namespace cloudutils
