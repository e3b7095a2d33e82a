#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/utils/Ticks.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace web
{

// Slows down password guessing: after `threshold` failed logins in a row of one user name, or
// `addressThreshold` from one address (higher: many users may share one address), further attempts of that name or address are refused unchecked for a delay that doubles
// with every further failure, up to maxDelay. A success clears the user's and the address's count.
// Refusing (the login answers 429 with Retry-After) rather than sleeping keeps listener threads free.
class LoginFailureLimiter
{
public:
    struct Settings
    {
        // 0 turns the limit off.
        std::uint32_t threshold = 5;
        std::uint32_t addressThreshold = 20;
        utils::Ticks delay{utils::kTicksPerSecond};
        utils::Ticks maxDelay{5 * utils::kTicksPerMinute};
        // A name or address without failures for this long starts again from zero.
        utils::Ticks forgetAfter{15 * utils::kTicksPerMinute};
    };

    // Server.LoginFailureThreshold, Server.LoginFailureAddressThreshold, Server.LoginFailureDelay and
    // Server.LoginFailureMaxDelay.
    static Settings readSettings(const utils::ConfigurationManager& configuration);

    LoginFailureLimiter(Settings settings, utils::ITimeSource& time);

    // How long the caller must wait before this name or address is checked again; zero when it may go
    // on. userName may be empty (a one-time token login).
    utils::Ticks retryAfter(std::string_view userName, std::string_view address);
    void recordFailure(std::string_view userName, std::string_view address);
    void recordSuccess(std::string_view userName, std::string_view address);

private:
    struct Entry
    {
        std::uint32_t failures = 0;
        utils::TimePoint lastFailure;
        utils::TimePoint blockedUntil;
    };
    static constexpr std::size_t kMaxEntries = 100'000;

    utils::Ticks remaining(const std::string& key, utils::TimePoint now) const;
    void fail(const std::string& key, std::uint32_t threshold, utils::TimePoint now);
    void forgetOld(utils::TimePoint now);

    const Settings m_settings;
    utils::ITimeSource& m_time;
    std::mutex m_lock;
    std::unordered_map<std::string, Entry> m_entries;
};

}  // namespace web
