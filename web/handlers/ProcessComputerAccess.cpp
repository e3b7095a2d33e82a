#include "web/handlers/ProcessComputerAccess.h"

#include "db/access/IProcessesData.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/AccessChecker.h"
#include "web/handlers/HandlerAccessContext.h"

namespace web
{

ProcessComputerAccess checkProcessComputerAccess(da::IProcessesData& data, std::int64_t processId,
                                                 const HandlerAccessContext& access, const jwt::Token& token)
{
    ProcessComputerAccess result;
    std::optional<da::Process> process = data.getProcessBasics(processId);
    if (!process)
        return result;
    result.process = std::move(*process);
    // An id the tree no longer holds gives an empty node, which no one may see.
    const bool visible =
        access.checkerFor(token.getUserUuid()).canAccessObject(access.groups.findById(result.process.computerId));
    result.state = visible ? ProcessComputerAccess::State::Visible : ProcessComputerAccess::State::Hidden;
    return result;
}

std::optional<utils::ErrorCode> processAccessRefusal(const ProcessComputerAccess& found, utils::ErrorCode missing)
{
    switch (found.state)
    {
    case ProcessComputerAccess::State::Missing:
        return missing;
    case ProcessComputerAccess::State::Hidden:
        return utils::ErrorCode::Forbidden;
    case ProcessComputerAccess::State::Visible:
        break;
    }
    return std::nullopt;
}

}  // namespace web
