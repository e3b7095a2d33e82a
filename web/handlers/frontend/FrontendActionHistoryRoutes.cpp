#include "web/handlers/frontend/FrontendActionHistoryRoutes.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/Base64.h"
#include "common/utils/TextConversion.h"
#include "common/utils/TimestampText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/IActionHistoryData.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IProbelogLogSource.h"
#include "web/handlers/ProbelogSourceError.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{
namespace
{

// Listing and downloading a computer's Probelog logs needs both.
const taliso::AccessRight kProbelogRights[] = {
    {rights::groupsAndComputers, taliso::AccessType::Use},
    {consoleRightId(0x7004, 0x2008), taliso::AccessType::Write},
};

// The console writes the log's padding or leaves it out; the decoder wants it exact.
std::optional<std::string> decodeProbelogContent(std::string_view text)
{
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::string padded(text);
    padded.append((4 - padded.size() % 4) % 4, '=');
    return utils::decodeBase64(padded);
}

void writeProbelogList(utils::JsonSerializer& json, const std::vector<ProbelogLogEntry>& logs)
{
    json.beginObject();
    json.writeName("pbLogs");
    json.beginArray();
    for (const ProbelogLogEntry& log : logs)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("csn");
        json.writeNumber(log.csn);
        json.writeName("created");
        // The console leaves the time of a log it never finished unset.
        if (log.created == utils::TimePoint{})
            json.writeRaw("null");
        else
            json.writeString(utils::formatTimestamp(log.created, "{:%Y-%m-%dT%H:%M:%SZ}", false, false));
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

}  // namespace

FrontendActionHistoryRoutes::FrontendActionHistoryRoutes(const FrontendRouteContext& context, Data data,
                                                         Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendActionHistoryRoutes::getActionHistory(const HttpRequest& request, HttpRequestBodyView body,
                                                        const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("getActionHistory");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(gridRequest, m_context.access().groups);
    try
    {
        // The right does not refuse the list: the query shows a user without it only the user's own actions.
        const taliso::AccessRight auditLog{rights::auditLog, taliso::AccessType::Read};
        const bool auditLogAccess = group && m_context.grid().isAccessToObjectsAllowed(
                                                 group->getId(), token.getUserUuid(), std::span(&auditLog, 1));
        json_generator::JGInputFilters inputs = m_context.grid().makeUserQueryParameters(token);
        // Records about computers show only for the computers the user sees.
        inputs.add(json_generator::input::AccessibleGroups{
            m_context.access()
                .checkerFor(token.getUserUuid())
                .getAccessibleGroups(m_context.access().groups.getRoot(), group_rights::computerVisibility(),
                                     AccessChecker::Collect::SubtreeGroupsAndComputers),
            false});
        inputs.add(json_generator::input::ExcludeRemoved{m_context.grid().excludeRemovedMachinesObjects()});
        inputs.add(json_generator::input::NamedParameter{"AUDIT.LOG.ACCESS", auditLogAccess ? "1" : "0"});
        return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"audit">(), gridRequest,
                                                         token.getUserUuid(), token, std::move(inputs));
    }
    catch (const std::out_of_range&)
    {
        m_context.reporting().error("Request doesn't contain information about permission");
    }
    catch (const std::bad_cast&)
    {
        m_context.reporting().error("Token parameter has incorrect type");
    }
    return replyForErrorCode(utils::ErrorCode::InvalidInput);
}

namespace
{

// The computer of a Probelog request when it exists and the caller holds both Probelog rights on it.
groups::INodePtr probelogComputer(const HandlerAccessContext& access, std::int32_t computerId, const jwt::Token& token)
{
    const groups::INodePtr node = access.groups.findById(computerId);
    if (!node || node->isGroup())
        return nullptr;
    const AccessChecker checker = access.checkerFor(token.getUserUuid());
    for (const taliso::AccessRight& right : kProbelogRights)
        if (!checker.canAccessGroup(node, right))
            return nullptr;
    return node;
}

}  // namespace

HttpReply FrontendActionHistoryRoutes::getProbelogLogs(const HttpRequest& request, HttpRequestBodyView,
                                                       const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("getProbelogLogs");
    std::int32_t computerId = 0;
    if (!request.getUriArgument(computerId, "MACHINE"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const groups::INodePtr computer = probelogComputer(m_context.access(), computerId, token);
    if (!computer)
    {
        audit.auditObject(computerId, ah::ActionHistoryStatus::Forbidden);
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    }
    try
    {
        std::vector<ProbelogLogEntry> logs;
        if (m_collaborators.probelogs)
            logs = m_collaborators.probelogs->listLogs(computer->name().uuid, std::nullopt);
        else
            m_context.reporting().info("Failed to get Probelog logs - Korvan Orvel Server api not initialized");
        utils::JsonSerializer json(false, "");
        writeProbelogList(json, logs);
        // Looking at the list is no action: it leaves no record.
        audit.markWritten();
        return HttpReply::jsonReply(200, json.takeText());
    }
    catch (const ProbelogSourceError& e)
    {
        m_context.reporting().logWithException(ReportingLevel::Error, e,
                                               "Error occurred while getting Probelog logs info from Korvan Orvel");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
}

HttpReply FrontendActionHistoryRoutes::receiveProbelogLogsFromMendrix(const HttpRequest& request, HttpRequestBodyView,
                                                                      const jwt::Token& token,
                                                                      AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("receiveProbelogLogsFromMendrix");
    std::int32_t computerId = 0;
    std::int64_t csn = 0;
    if (!request.getUriArgument(computerId, "MACHINE") || !request.getUriArgumentInt64(csn, "CSN"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const groups::INodePtr computer = probelogComputer(m_context.access(), computerId, token);
    if (!computer)
    {
        audit.auditObject(computerId, ah::ActionHistoryStatus::Forbidden);
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    }

    // From here on every outcome leaves one record that names the log.
    bool delivered = false;
    const auto record = [&] {
        m_data.createData<da::IActionHistoryData>(token)->tryStoreObject(ah::ActionHistoryRecord(
            computerId, csn, static_cast<std::int32_t>(ah::DatabaseObjectType::Computer),
            static_cast<std::int32_t>(ah::ActionHistoryOperation::ProbelogLogDownload),
            static_cast<std::int32_t>(delivered ? ah::ActionHistoryStatus::Success : ah::ActionHistoryStatus::Failure),
            token.getUserUuid().uuid(), std::nullopt));
        audit.markWritten();
    };
    HttpReply reply = replyForErrorCode(utils::ErrorCode::InvalidInput);
    try
    {
        if (!m_collaborators.probelogs)
        {
            m_context.reporting().info("Failed to download Probelog logs - Korvan Orvel Server api not initialized");
            record();
            return reply;
        }
        std::optional<ProbelogCaller> caller;
        if (!token.isApiScope() && m_collaborators.oneTimeToken)
            caller = ProbelogCaller{m_collaborators.oneTimeToken(token), token.getUserUuid().uuid(),
                                    m_data.users().getLanguage(token)};
        const std::vector<ProbelogLogEntry> logs = m_collaborators.probelogs->listLogs(computer->name().uuid, caller);
        const auto entry =
            std::find_if(logs.begin(), logs.end(), [csn](const ProbelogLogEntry& log) { return log.csn == csn; });
        if (entry != logs.end())
        {
            if (std::optional<std::string> content =
                    decodeProbelogContent(m_collaborators.probelogs->fetchLog(csn, caller)))
            {
                const std::string fileName =
                    fmt::format("{}_{}.zip", utils::toUtf8(computer->name().name),
                                utils::formatTimestamp(entry->created, "{:%Y-%m-%d %H:%M:%S}", true, true));
                reply = HttpReply::attachmentReply(fileName, std::move(*content), false);
                delivered = true;
            }
        }
    }
    catch (const ProbelogSourceError&)
    {
    }
    catch (...)
    {
        record();
        throw;
    }
    record();
    return reply;
}

HttpReply FrontendActionHistoryRoutes::heartbeat(const HttpRequest&, HttpRequestBodyView, const jwt::Token&)
{
    return HttpReply::stockReply(200);
}

}  // namespace web
