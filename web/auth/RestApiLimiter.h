#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "web/auth/IRestApiLimiter.h"

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace rest_limiter
{

// Throttling off: every call passes.
class AllRequestPasser : public IRestApiLimiter
{
public:
    bool isAllowed(const jwt::Token::UserUuid& user, utils::TimePoint now) override;
};

// At most `rate` calls per user in fixed windows of one minute. A window starts with the first call admitted
// after the previous one ended; a refused call neither counts nor moves the window.
class RestLimiterByUser : public IRestApiLimiter
{
public:
    // A rate below 1 is taken as 1: a window always admits its first call.
    explicit RestLimiterByUser(std::int64_t rate);

    bool isAllowed(const jwt::Token::UserUuid& user, utils::TimePoint now) override;
    std::uint32_t rate() const noexcept { return m_rate; }

private:
    struct UserRequestWindow
    {
        std::uint32_t count = 0;
        utils::TimePoint windowStart{};
    };

    std::uint32_t m_rate;
    std::mutex m_mutex;
    // Entries are never removed: one per user that ever called, a few bytes each.
    std::unordered_map<jwt::Token::UserUuid, UserRequestWindow> m_windows;
};

// Server.EnableRestApiThrottlingLimit (default off) switches throttling on, at Server.ThrottlingRatePerMinute
// calls per user and minute (default 100). Read once: a change takes effect at the next start.
std::unique_ptr<IRestApiLimiter> createRestApiLimiter(const utils::ConfigurationManager& configuration);

}  // namespace rest_limiter
