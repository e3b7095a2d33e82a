#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

class IReporting;
namespace web
{
class ISlowRequestStore;
}  // namespace web

namespace web
{

// Logs and stores the requests of the console that take longer than "SlowRequestReporter.Timeout".
class SlowRequestReporter : public std::enable_shared_from_this<SlowRequestReporter>
{
public:
    // Follows "SlowRequestReporter.Enabled" and ".Timeout" without a restart.
    class ConfigListener : public utils::ConfigurationManager::Listener
    {
    public:
        explicit ConfigListener(utils::Ticks initialTimeout) : m_timeout(initialTimeout.count()) {}
        void onConfigurationChanged() override;

        bool enabled() const noexcept { return m_enabled.load(); }
        utils::Ticks timeout() const noexcept { return utils::Ticks(m_timeout.load()); }

    private:
        std::atomic<bool> m_enabled{true};
        std::atomic<std::int64_t> m_timeout;
    };

    static constexpr utils::Ticks defaultTimeout = utils::Ticks(90 * utils::kTicksPerSecond);

    // time measures the requests' durations.
    SlowRequestReporter(IReporting& reporting, ISlowRequestStore* store, utils::Ticks initialTimeout,
                        utils::ITimeSource& time);

    // Registered with the configuration manager by the route set-up.
    const std::shared_ptr<ConfigListener>& listener() const noexcept { return m_listener; }

    void report(const boost::uuids::uuid& user, std::string_view method, std::string_view uri,
                std::string_view requestBody, std::string_view replyText, int status, utils::Ticks duration);

    // What the timing does with a std::exception of the inner callable.
    enum class Exceptions
    {
        // Reported when slow (status 204, "Exception: ...") and rethrown: the authorisation adapter is timed.
        Reported,
        // Passed on unreported: the audit adapter is timed, and it lets a failed call pass without a record.
        Passed,
    };

    // Times the inner callable and reports it when it took longer than the timeout. Outer and inner:
    // (request, body, token, connection).
    template <typename Inner>
    auto getHandler(Inner inner, Exceptions exceptions = Exceptions::Reported)
    {
        return [self = shared_from_this(), inner = std::move(inner),
                exceptions](const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                            std::shared_ptr<IConnection> connection) -> HttpReply {
            if (!self->m_listener->enabled())
                return inner(request, body, token, std::move(connection));
            const auto started = self->m_time.steadyNow();
            std::optional<HttpReply> reply;
            if (exceptions == Exceptions::Passed)
            {
                reply.emplace(inner(request, body, token, std::move(connection)));
            }
            else
            {
                try
                {
                    reply.emplace(inner(request, body, token, std::move(connection)));
                }
                catch (const std::exception& e)
                {
                    self->reportIfSlow(started, request, body, token, fmt::format("Exception: {}", e.what()), 204);
                    throw;
                }
            }
            self->reportIfSlow(started, request, body, token, reply->joinedContent(), reply->getStatus());
            return std::move(*reply);
        };
    }

private:
    void reportIfSlow(std::chrono::steady_clock::time_point started, const HttpRequest& request,
                      HttpRequestBodyView body, const jwt::Token& token, const std::string& replyText, int status);

    IReporting& m_reporting;
    ISlowRequestStore* m_store;
    utils::ITimeSource& m_time;
    std::shared_ptr<ConfigListener> m_listener;
};

}  // namespace web
