#include "web/auth/SlowRequestReporter.h"

#include <cstddef>
#include <limits>

#include "common/reporting/IReporting.h"
#include "common/utils/DurationText.h"
#include "common/utils/TextEscaping.h"
#include "web/auth/ISlowRequestStore.h"
#include "web/server/CredentialMasking.h"

namespace web
{

void SlowRequestReporter::ConfigListener::onConfigurationChanged()
{
    const utils::ConfigurationManager* configuration = configurationManager();
    if (!configuration)
        return;
    m_enabled.exchange(configuration->getBoolAtPath("SlowRequestReporter.Enabled", true));
    m_timeout.exchange(configuration->getDurationAtPath("SlowRequestReporter.Timeout", defaultTimeout).count());
}

SlowRequestReporter::SlowRequestReporter(IReporting& reporting, ISlowRequestStore* store, utils::Ticks initialTimeout,
                                         utils::ITimeSource& time)
    : m_reporting(reporting), m_store(store), m_time(time), m_listener(std::make_shared<ConfigListener>(initialTimeout))
{
}

void SlowRequestReporter::report(const boost::uuids::uuid& user, std::string_view method, std::string_view uri,
                                 std::string_view requestBody, std::string_view replyText, int status,
                                 utils::Ticks duration)
{
    // The log gets the request as a client cannot abuse it: escaped, cut, credentials masked.
    const std::string logged = fmt::format("{} {}", utils::escapeForLog(method, 64), requestTargetForLog(uri));
    if (m_reporting.passes(Info))
        m_reporting.info("Slow request for {} ({})", logged, utils::formatDuration(duration));
    // The stored copy is whole, but keeps no credential of the request or its reply in the clear.
    const std::string text =
        fmt::format("{} {}", method, requestTargetForLog(uri, std::numeric_limits<std::size_t>::max()));
    if (!m_store || !m_store->insertSlowRequest(user, text, maskCredentialMembers(requestBody),
                                                maskCredentialMembers(replyText), status, duration))
        m_reporting.error("Unable to insert slow request for {}", logged);
}

void SlowRequestReporter::reportIfSlow(std::chrono::steady_clock::time_point started, const HttpRequest& request,
                                       HttpRequestBodyView body, const jwt::Token& token, const std::string& replyText,
                                       int status)
{
    const auto elapsed = std::chrono::duration_cast<utils::Ticks>(m_time.steadyNow() - started);
    if (elapsed <= m_listener->timeout())
        return;
    boost::uuids::uuid user{};
    try
    {
        user = token.getUserUuid();
    }
    catch (const std::exception&)
    {
        // A request refused for want of a user is still worth knowing about when it was slow.
    }
    report(user, request.method, request.uri, body.text(), replyText, status, elapsed);
}

}  // namespace web
