#include "app/application/ConsoleRemediationTasks.h"

#include <future>

#include "agents/remediations/ConsoleTaskError.h"
#include "common/errors/Bug.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"

namespace application
{
namespace
{

// The console's answer, its failures as the remediations' own: a connector that stops before it ran the
// call breaks the promise instead.
template <typename Result>
Result await(std::future<Result> answer)
{
    try
    {
        return answer.get();
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        throw remediations::ConsoleTaskError(e.what());
    }
    catch (const std::future_error& e)
    {
        throw remediations::ConsoleTaskError(e.what());
    }
}

}  // namespace

boost::uuids::uuid ConsoleRemediationTasks::createTask(remediations::ConsoleTask task,
                                                       const boost::uuids::uuid& computer, utils::TimePoint validUntil,
                                                       const std::optional<remediations::RemediationCaller>&)
{
    using remediations::ConsoleTask;
    // The server holds no console credentials of its users: the task is created in the server's own
    // console session, after the route has checked the user's rights on the computer.
    const console::IKorvanOrvelConnector::OptionalAuthentication session;
    const console::IKorvanOrvelConnector::NodeUuid node(computer);
    console::IKorvanOrvelConnector& connector = *m_connector;
    switch (task)
    {
    case ConsoleTask::LogOutUser:
        return await(connector.logOutUser(node, validUntil, session));
    case ConsoleTask::Reintegrate:
        return await(connector.reintegrateClient(node, validUntil, session));
    case ConsoleTask::Isolate:
        return await(connector.isolateClient(node, validUntil, session));
    case ConsoleTask::ProbelogLog:
        return await(connector.createProbelogLogOnClient(node, validUntil, session));
    case ConsoleTask::Scan:
        return await(connector.scanClient(node, validUntil, session));
    case ConsoleTask::Shutdown:
        return await(connector.shutdownClient(node, validUntil, session));
    case ConsoleTask::Reboot:
        return await(connector.rebootClient(node, validUntil, session));
    }
    // Each remediation type names its task at compile time; the error keeps the callers' handling.
    VQ_BUG_IF(true, "a console task outside its enumeration");
    throw remediations::ConsoleTaskError("Unknown console task");
}

void ConsoleRemediationTasks::sendWakeUpCall(const boost::uuids::uuid& computer)
{
    await(m_connector->sendWakeUpCall(console::IKorvanOrvelConnector::NodeUuid(computer), std::nullopt));
}

}  // namespace application
