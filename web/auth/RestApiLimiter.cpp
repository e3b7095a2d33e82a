#include "web/auth/RestApiLimiter.h"

#include <algorithm>
#include <chrono>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"

namespace rest_limiter::rest_limiter_detail
{

constexpr std::chrono::seconds kWindow{60};
constexpr int kDefaultRate = 100;

}  // namespace rest_limiter::rest_limiter_detail

namespace rest_limiter
{

bool AllRequestPasser::isAllowed(const jwt::Token::UserUuid&, utils::TimePoint)
{
    return true;
}

RestLimiterByUser::RestLimiterByUser(std::int64_t rate)
    : m_rate(static_cast<std::uint32_t>(std::clamp<std::int64_t>(rate, 1, UINT32_MAX)))
{
}

bool RestLimiterByUser::isAllowed(const jwt::Token::UserUuid& user, utils::TimePoint now)
{
    std::lock_guard lock(m_mutex);
    auto [window, created] = m_windows.try_emplace(user);
    if (created)
    {
        window->second = {1, now};
        return true;
    }
    // Whole seconds, so a call 59.9 s after the window's start still belongs to it.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - window->second.windowStart);
    if (elapsed < rest_limiter_detail::kWindow)
    {
        if (window->second.count >= m_rate)
            return false;
        ++window->second.count;
        return true;
    }
    window->second = {1, now};
    return true;
}

std::unique_ptr<IRestApiLimiter> createRestApiLimiter(const utils::ConfigurationManager& configuration)
{
    if (!configuration.getBoolAtPath("Server.EnableRestApiThrottlingLimit", false))
        return std::make_unique<AllRequestPasser>();
    const int rate = configuration.getIntAtPath("Server.ThrottlingRatePerMinute", rest_limiter_detail::kDefaultRate);
    // A rate below 1 would read as "no limit" when taken unsigned: throttling that was switched on stays on.
    if (rate < 1)
        configuration.reporting().error(
            "Server.ThrottlingRatePerMinute is {}; REST calls are throttled at 1 per user and minute", rate);
    return std::make_unique<RestLimiterByUser>(rate);
}

}  // namespace rest_limiter
