#include "agents/remediations/ForceSyncHandler.h"

#include "agents/control/IControlHandler.h"
#include "agents/remediations/ConsoleTaskError.h"
#include "agents/remediations/IConsoleTasks.h"
#include "agents/remediations/MessageJob.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/tasks/TaskVocabulary.h"
#include "db/groups/IGroupsManager.h"
#include "web/auth/AccessRights.h"

namespace remediations
{
namespace
{

// The right the console's own computer tasks ask for first: using the groups and computers.
const taliso::AccessRight kSyncRights[] = {{web::consoleRightId(0x7004, 0x0), taliso::AccessType::Use}};

}  // namespace

ForceSyncHandler::ForceSyncHandler(IReporting& reporting, groups::IGroupsManager& groups, IConsoleTasks* consoleTasks)
    : m_reporting(reporting), m_groups(groups), m_consoleTasks(consoleTasks)
{
}

int ForceSyncHandler::kind() const
{
    return static_cast<int>(utils::AgentTaskType::WakeUpCall);
}

std::span<const taliso::AccessRight> ForceSyncHandler::requiredAccessRights() const
{
    return kSyncRights;
}

std::vector<int> ForceSyncHandler::targetComputers(const utils::JsonValuePtr& action)
{
    try
    {
        return {static_cast<int>(utils::JsonObject::get(action, "computer")->asInt())};
    }
    catch (const utils::JsonParserError&)
    {
        return {};
    }
}

RemediationResult ForceSyncHandler::remediate(const utils::JsonValuePtr& action, audit_log::IAuditContext*,
                                              const std::optional<RemediationCaller>&)
{
    control_channel::IControlHandler* channel = m_control.load();
    if (!channel)
        return {false, std::nullopt};
    int computerId = 0;
    try
    {
        computerId = static_cast<int>(utils::JsonObject::get(action, "computer")->asInt());
    }
    catch (const utils::JsonParserError&)
    {
        return {false, std::nullopt};
    }
    const groups::INodePtr node = m_groups.findById(computerId);
    if (!node || node->isGroup())
        return {false, std::nullopt};
    channel->submitJob(computerId, actionName, MessageJob(R"({"sync":{}})"));
    if (m_consoleTasks)
    {
        try
        {
            m_consoleTasks->sendWakeUpCall(node->name().uuid);
        }
        catch (const ConsoleTaskError& e)
        {
            // The agent's own job is queued: the console's wake-up only makes it come sooner.
            m_reporting.debug("Wake-up call for {} failed: {}", node->name().toUtf8String(), e.what());
        }
    }
    return {true, std::nullopt};
}

}  // namespace remediations
