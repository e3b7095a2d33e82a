/*
 * Answers questions about Probelog logs by calling the console connector and blocking until its
 * future is ready. Each call turns the optional caller into the connector's authentication, and
 * awaitConsole turns the connector's failures into the error type of the web handlers. The
 * connector is held by reference and must outlive this object.
 */
#include "app/routing/ConsoleProbelogSource.h"

#include <future>
#include <utility>

#include "console/connector/AuthenticationInfo.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "web/handlers/ProbelogSourceError.h"

namespace application
{
namespace
{

console::IKorvanOrvelConnector::OptionalAuthentication
toAuthentication(const std::optional<web::ProbelogCaller>& caller)
{
    // Without a caller the connector gets an empty authentication, not one with blank fields.
    if (!caller)
        return std::nullopt;
    console::AuthenticationInfo info;
    info.credentials = console::OneTimeTokenCredentials{caller->oneTimeToken};
    info.userUuid = console::IKorvanOrvelConnector::UserUuid(caller->user);
    info.languageId = caller->languageId;
    return info;
}

template <typename T>
T awaitConsole(std::future<T> answer)
{
    try
    {
        // get waits without a time limit and rethrows an exception stored in the future. Types not
        // caught below reach the caller unchanged.
        return answer.get();
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        throw web::ProbelogSourceError(e.what());
    }
    catch (const std::future_error& e)
    {
        throw web::ProbelogSourceError(e.what());
    }
}

}  // namespace

std::vector<web::ProbelogLogEntry> ConsoleProbelogSource::listLogs(const boost::uuids::uuid& computer,
                                                                   const std::optional<web::ProbelogCaller>& caller)
{
    std::vector<web::ProbelogLogEntry> logs;
    // awaitConsole returns by value, so the list lives until the loop ends; a failure throws
    // before the first entry is added.
    for (const taliso::ProbelogLogInfo& log : awaitConsole(
             m_connector.getProbelogLogs(console::IKorvanOrvelConnector::NodeUuid(computer), toAuthentication(caller))))
        logs.push_back(web::ProbelogLogEntry{log.changeSequenceNumber, log.created});
    return logs;
}

std::string ConsoleProbelogSource::fetchLog(std::int64_t csn, const std::optional<web::ProbelogCaller>& caller)
{
    return awaitConsole(m_connector.getProbelogLog(csn, toAuthentication(caller)));
}

}  // namespace application
