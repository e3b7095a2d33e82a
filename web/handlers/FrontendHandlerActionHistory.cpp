// The action history grid, the management console's Probelog logs of a computer, and the heartbeat.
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

#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/Base64.h"
#include "common/utils/TextConversion.h"
#include "common/utils/TimestampText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/IDataAccess.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/FrontendHandler.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IProbelogLogSource.h"
#include "web/handlers/ProbelogSourceError.h"
#include "web/handlers/RequestJsonBody.h"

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

HttpReply FrontendHandler::getActionHistory(const HttpRequest& request, HttpRequestBodyView body,
                                            const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getActionHistory");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(gridRequest, access().groups);
    try
    {
        // The right does not refuse the list: the query shows a user without it only the user's own actions.
        const taliso::AccessRight auditLog{rights::auditLog, taliso::AccessType::Read};
        const bool auditLogAccess =
            group && grid().isAccessToObjectsAllowed(group->getId(), token.getUserUuid(), std::span(&auditLog, 1));
        json_generator::JGInputFilters inputs = grid().makeUserQueryParameters(token);
        // Records about computers show only for the computers the user sees.
        inputs.add(json_generator::input::AccessibleGroups{
            access()
                .checkerFor(token.getUserUuid())
                .getAccessibleGroups(access().groups.getRoot(), group_rights::computerVisibility(),
                                     AccessChecker::Collect::SubtreeGroupsAndComputers),
            false});
        inputs.add(json_generator::input::ExcludeRemoved{grid().excludeRemovedMachinesObjects()});
        inputs.add(json_generator::input::NamedParameter{"AUDIT.LOG.ACCESS", auditLogAccess ? "1" : "0"});
        return grid().produceCancellableResult(request, dbc::sqlStatement<"audit">(), gridRequest, token.getUserUuid(),
                                               token, std::move(inputs));
    }
    catch (const std::out_of_range&)
    {
        m_reporting.error("Request doesn't contain information about permission");
    }
    catch (const std::bad_cast&)
    {
        m_reporting.error("Token parameter has incorrect type");
    }
    return HttpReply::stockReply(400);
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

HttpReply FrontendHandler::getProbelogLogs(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                           AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("getProbelogLogs");
    std::int32_t computerId = 0;
    if (!request.getUriArgument(computerId, "MACHINE"))
        return HttpReply::stockReply(400);
    const groups::INodePtr computer = probelogComputer(access(), computerId, token);
    if (!computer)
    {
        audit.auditObject(computerId, ah::ActionHistoryStatus::Forbidden);
        return HttpReply::stockReply(403);
    }
    try
    {
        std::vector<ProbelogLogEntry> logs;
        if (m_services && m_services->probelogs)
            logs = m_services->probelogs->listLogs(computer->name().uuid, std::nullopt);
        else
            m_reporting.info("Failed to get Probelog logs - Korvan Orvel Server api not initialized");
        utils::JsonSerializer json(false, "");
        writeProbelogList(json, logs);
        // Looking at the list is no action: it leaves no record.
        audit.markWritten();
        return HttpReply::jsonReply(200, json.takeText());
    }
    catch (const ProbelogSourceError& e)
    {
        m_reporting.logWithException(ReportingLevel::Error, e,
                                     "Error occurred while getting Probelog logs info from Korvan Orvel");
        return HttpReply::stockReply(500);
    }
}

HttpReply FrontendHandler::receiveProbelogLogsFromMendrix(const HttpRequest& request, HttpRequestBodyView,
                                                          const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("receiveProbelogLogsFromMendrix");
    std::int32_t computerId = 0;
    std::int64_t csn = 0;
    if (!request.getUriArgument(computerId, "MACHINE") || !request.getUriArgumentInt64(csn, "CSN"))
        return HttpReply::stockReply(400);
    const groups::INodePtr computer = probelogComputer(access(), computerId, token);
    if (!computer)
    {
        audit.auditObject(computerId, ah::ActionHistoryStatus::Forbidden);
        return HttpReply::stockReply(403);
    }

    // From here on every outcome leaves one record that names the log.
    bool delivered = false;
    const auto record = [&] {
        m_data.createDataAccess(token)->tryStoreObject(ah::ActionHistoryRecord(
            computerId, csn, static_cast<std::int32_t>(DatabaseObjectType::Computer),
            static_cast<std::int32_t>(ah::ActionHistoryOperation::ProbelogLogDownload),
            static_cast<std::int32_t>(delivered ? ah::ActionHistoryStatus::Success : ah::ActionHistoryStatus::Failure),
            token.getUserUuid().uuid(), std::nullopt));
        audit.markWritten();
    };
    HttpReply reply = HttpReply::stockReply(400);
    try
    {
        if (!m_services || !m_services->probelogs)
        {
            m_reporting.info("Failed to download Probelog logs - Korvan Orvel Server api not initialized");
            record();
            return reply;
        }
        std::optional<ProbelogCaller> caller;
        if (!token.isApiScope() && m_services->oneTimeToken)
            caller = ProbelogCaller{m_services->oneTimeToken(token), token.getUserUuid().uuid(),
                                    m_data.users().getLanguage(token)};
        const std::vector<ProbelogLogEntry> logs = m_services->probelogs->listLogs(computer->name().uuid, caller);
        const auto entry =
            std::find_if(logs.begin(), logs.end(), [csn](const ProbelogLogEntry& log) { return log.csn == csn; });
        if (entry != logs.end())
        {
            if (std::optional<std::string> content =
                    decodeProbelogContent(m_services->probelogs->fetchLog(csn, caller)))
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

HttpReply FrontendHandler::heartbeat(const HttpRequest&, HttpRequestBodyView, const jwt::Token&)
{
    return HttpReply::stockReply(200);
}

}  // namespace web
