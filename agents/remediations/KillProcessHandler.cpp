#include "agents/remediations/KillProcessHandler.h"

#include <exception>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "agents/control/IControlHandler.h"
#include "agents/remediations/MessageJob.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/tasks/TaskVocabulary.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessRecords.h"
#include "web/auth/AccessRights.h"
#include "web/auth/IAuditContext.h"

namespace remediations
{
namespace
{

const taliso::AccessRight kKillRights[] = {{web::consoleRightId(0x7022, 0x8), taliso::AccessType::Use}};

std::string killMessage(const KillProcessHandler::KillProcessRequest& request)
{
    return fmt::format(R"({{"killProcess":{{"pid":{},"sha1":"{}","sha256":"{}"}}}})", request.processId,
                       utils::jsonEscaped(request.sha1), utils::jsonEscaped(request.sha256));
}

std::string failedIdsMessage(const std::vector<std::int64_t>& ids)
{
    return fmt::format(R"({{"failedProcessesIds":[{}]}})", fmt::join(ids, ","));
}

}  // namespace

KillProcessHandler::KillProcessHandler(IReporting& reporting, ProcessLookups processes,
                                       da::DataAreaSupplier<da::IActionHistoryData> audits)
    : m_reporting(reporting), m_processes(std::move(processes)), m_audits(std::move(audits))
{
}

int KillProcessHandler::kind() const
{
    return static_cast<int>(utils::AgentTaskType::Unknown);
}

std::span<const taliso::AccessRight> KillProcessHandler::requiredAccessRights() const
{
    return kKillRights;
}

KillProcessHandler::ParsedAction KillProcessHandler::parse(const utils::JsonValuePtr& action) const
{
    ParsedAction parsed;
    const utils::JsonValuePtr ids = action->asObject().find("dbProcessesIds");
    if (ids)
    {
        if (!ids->isArray())
            return parsed;
        const std::vector<std::int64_t> processIds = ids->asInt64Vector();
        if (processIds.empty())
            return parsed;
        const auto [processes, modules] = m_processes();
        for (const std::int64_t id : processIds)
        {
            const std::optional<da::Process> process = processes->getProcess(id);
            const std::optional<utils::UniqueModuleIdentifier> stored =
                process ? modules->getModuleHash(process->moduleId) : std::nullopt;
            if (!stored)
            {
                parsed.failed.push_back(id);
                continue;
            }
            const utils::UniqueModuleIdentifier& module = *stored;
            KillProcessRequest request;
            request.computerId = process->computerId;
            request.processId = process->systemProcessId;
            // Agents expect a SHA-1 in every request; a module known by its SHA-256 alone sends zeros.
            request.sha1 = module.sha1 ? utils::toHexString(module.sha1->data(), module.sha1->size(), false)
                                       : std::string(40, '0');
            if (module.sha256)
                request.sha256 = utils::toHexString(module.sha256->data(), module.sha256->size(), false);
            request.dbProcessId = id;
            parsed.requests.push_back(std::move(request));
        }
        return parsed;
    }
    KillProcessRequest request;
    request.computerId = static_cast<int>(utils::JsonObject::get(action, "computerId")->asInt());
    request.processId = static_cast<int>(utils::JsonObject::get(action, "processId")->asInt());
    request.sha1 = utils::JsonObject::get(action, "sha1")->asString();
    request.sha256 = utils::JsonObject::get(action, "sha256")->asString();
    // The channel reads the all-computers id as a broadcast: a kill goes to one computer only.
    if (request.computerId == control_channel::IControlHandler::allComputers)
        throw utils::JsonParserError(action->line(), "The computer id is not valid");
    parsed.requests.push_back(std::move(request));
    return parsed;
}

std::vector<int> KillProcessHandler::targetComputers(const utils::JsonValuePtr& action)
{
    std::vector<int> computers;
    try
    {
        for (const KillProcessRequest& request : parse(action).requests)
            computers.push_back(request.computerId);
    }
    catch (const utils::JsonParserError&)
    {
        return {};
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "KillProcess: cannot read the processes of the request");
        return {};
    }
    return computers;
}

void KillProcessHandler::submitRequest(const KillProcessRequest& request)
{
    if (control_channel::IControlHandler* channel = m_control.load())
        channel->submitJob(request.computerId, actionName, MessageJob(killMessage(request)));
}

RemediationResult KillProcessHandler::remediate(const utils::JsonValuePtr& action, audit_log::IAuditContext* audit,
                                                const std::optional<RemediationCaller>&)
{
    if (!m_control.load())
        return {false, std::nullopt};
    ParsedAction parsed;
    try
    {
        parsed = parse(action);
    }
    catch (const utils::JsonParserError&)
    {
        return {false, std::nullopt};
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "KillProcess: cannot read the processes of the request");
        return {false, std::nullopt};
    }

    // Audited however the submissions end: a request not handed on is recorded as failed.
    struct AuditOnExit
    {
        const KillProcessHandler& handler;
        const std::vector<KillProcessRequest>& requests;
        audit_log::IAuditContext* context;
        ~AuditOnExit() { handler.audit(requests, context); }
    } auditOnExit{*this, parsed.requests, audit};

    for (KillProcessRequest& request : parsed.requests)
    {
        submitRequest(request);
        request.submitted = true;
    }
    if (parsed.failed.empty())
        return {!parsed.requests.empty(), std::nullopt};
    std::string ids;
    for (const std::int64_t id : parsed.failed)
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    m_reporting.error("KillProcess: could not get process info or module hash for dbProcessesIds: [{}]", ids);
    return {false, failedIdsMessage(parsed.failed)};
}

void KillProcessHandler::audit(const std::vector<KillProcessRequest>& requests,
                               audit_log::IAuditContext* context) const noexcept
{
    // A single process named by the caller is audited by the caller.
    if (requests.empty() || (requests.size() == 1 && !requests.front().dbProcessId))
        return;
    try
    {
        const std::shared_ptr<da::IActionHistoryData> data = m_audits();
        std::optional<boost::uuids::uuid> user;
        if (context && !context->getUserUuid().is_nil())
            user = context->getUserUuid();
        for (const KillProcessRequest& request : requests)
            data->tryStoreObject(ah::ActionHistoryRecord(
                request.dbProcessId.value_or(0), static_cast<std::int64_t>(utils::AgentTaskType::KillProcess),
                static_cast<std::int32_t>(ah::DatabaseObjectType::Process),
                static_cast<std::int32_t>(ah::ActionHistoryOperation::Kill),
                static_cast<std::int32_t>(request.submitted ? ah::ActionHistoryStatus::Success
                                                            : ah::ActionHistoryStatus::Failure),
                user, std::nullopt));
        if (context)
            context->markWritten();
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "KillProcess: cannot store the audit records");
    }
}

}  // namespace remediations
