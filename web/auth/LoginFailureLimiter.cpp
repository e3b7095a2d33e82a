#include "web/auth/LoginFailureLimiter.h"

#include <algorithm>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"

namespace web
{

namespace login_failure_detail
{

std::string userKey(std::string_view name)
{
    return "u:" + std::string(name);
}

std::string addressKey(std::string_view address)
{
    return "a:" + std::string(address);
}

}  // namespace login_failure_detail

LoginFailureLimiter::Settings LoginFailureLimiter::readSettings(const utils::ConfigurationManager& configuration)
{
    Settings settings;
    settings.threshold = configuration.getUIntAtPath("Server.LoginFailureThreshold", settings.threshold);
    settings.addressThreshold = configuration.getUIntAtPath("Server.LoginFailureAddressThreshold",
                                                            std::max(settings.addressThreshold, settings.threshold));
    settings.delay = configuration.getDurationAtPath("Server.LoginFailureDelay", settings.delay);
    settings.maxDelay =
        std::max(settings.delay, configuration.getDurationAtPath("Server.LoginFailureMaxDelay", settings.maxDelay));
    settings.forgetAfter = std::max(settings.forgetAfter, settings.maxDelay);
    return settings;
}

LoginFailureLimiter::LoginFailureLimiter(Settings settings, utils::ITimeSource& time)
    : m_settings(settings), m_time(time)
{
}

utils::Ticks LoginFailureLimiter::remaining(const std::string& key, utils::TimePoint now) const
{
    auto found = m_entries.find(key);
    if (found == m_entries.end() || found->second.blockedUntil <= now)
        return utils::Ticks(0);
    return found->second.blockedUntil - now;
}

utils::Ticks LoginFailureLimiter::retryAfter(std::string_view userName, std::string_view address)
{
    using namespace login_failure_detail;
    if (m_settings.threshold == 0)
        return utils::Ticks(0);
    const utils::TimePoint now = m_time.now();
    std::lock_guard lock(m_lock);
    utils::Ticks wait = remaining(addressKey(address), now);
    if (!userName.empty())
        wait = std::max(wait, remaining(userKey(userName), now));
    return wait;
}

void LoginFailureLimiter::fail(const std::string& key, std::uint32_t threshold, utils::TimePoint now)
{
    Entry& entry = m_entries[key];
    if (entry.failures > 0 && now - entry.lastFailure > m_settings.forgetAfter)
        entry.failures = 0;
    ++entry.failures;
    entry.lastFailure = now;
    if (threshold == 0 || entry.failures < threshold)
        return;
    // The first blocked attempt waits `delay`; each further failure doubles it, up to maxDelay.
    const std::uint32_t doublings = std::min<std::uint32_t>(entry.failures - threshold, 30);
    utils::Ticks delay = m_settings.delay;
    for (std::uint32_t i = 0; i < doublings && delay < m_settings.maxDelay; ++i)
        delay *= 2;
    entry.blockedUntil = now + std::min(delay, m_settings.maxDelay);
}

void LoginFailureLimiter::forgetOld(utils::TimePoint now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = now - it->second.lastFailure > m_settings.forgetAfter && it->second.blockedUntil <= now
                 ? m_entries.erase(it)
                 : std::next(it);
}

void LoginFailureLimiter::recordFailure(std::string_view userName, std::string_view address)
{
    using namespace login_failure_detail;
    if (m_settings.threshold == 0)
        return;
    const utils::TimePoint now = m_time.now();
    std::lock_guard lock(m_lock);
    if (m_entries.size() >= kMaxEntries)
        forgetOld(now);
    // A flood of distinct names must not grow the table without bound; the address still counts.
    if (!userName.empty() && m_entries.size() < kMaxEntries)
        fail(userKey(userName), m_settings.threshold, now);
    fail(addressKey(address), m_settings.addressThreshold, now);
}

void LoginFailureLimiter::recordSuccess(std::string_view userName, std::string_view address)
{
    using namespace login_failure_detail;
    std::lock_guard lock(m_lock);
    if (!userName.empty())
        m_entries.erase(userKey(userName));
    m_entries.erase(addressKey(address));
}

}  // namespace web
