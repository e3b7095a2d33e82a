#include "agents/control/DiagnosticHandler.h"

#include <utility>

#include "agents/control/MachineKeyArgument.h"
#include "common/identifiers/MachineKey.h"
#include "common/reporting/IReporting.h"
#include "db/access/IConsoleUsersData.h"
#include "db/groups/IMachineDirectory.h"
#include "web/http/ErrorReplies.h"

namespace control_channel
{

DiagnosticHandler::DiagnosticHandler(IReporting& reporting, da::DataAreaSupplier<da::IConsoleUsersData> reports,
                                     groups::IMachineDirectory& machines)
    : m_reporting(reporting), m_reports(std::move(reports)), m_machines(machines)
{
}

web::HttpReply DiagnosticHandler::uploadErrors(const web::HttpRequest& request, web::HttpRequestBodyView body)
{
    utils::MachineKey machine;
    if (!getMachineKey(request, machine))
    {
        m_reporting.error("Cannot get argument at for uploading error");
        return web::replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const int computerId = m_machines.findOrAddMachine(machine, groups::IMachineDirectory::agentPollKind)->getId();
    // A report that cannot be stored is logged by the data access; the agent would only send it again.
    m_reports()->reportError(computerId, body.text());
    return web::HttpReply::stockReply(200);
}

}  // namespace control_channel
