#include "web/handlers/frontend/FrontendDownloadRoutes.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/IComputersData.h"
#include "db/access/IModuleDetailsData.h"
#include "db/access/IProcessesData.h"
#include "db/access/Machine.h"
#include "db/access/ModuleFileFacts.h"
#include "db/access/ProcessRecords.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "events/model/PrefixedPath.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/GroupSelection.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IDownloadRequests.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/util/ScriptCandidates.h"

namespace web
{

namespace
{

// The rights under which the selection's computers may serve the file.
const taliso::AccessRight kStartRight{consoleRightId(0x7022, 0x28), taliso::AccessType::Use};
const taliso::AccessRight kScriptRight{consoleRightId(0x7022, 0x29), taliso::AccessType::Use};
const taliso::AccessRight kRetryRight{utils::parseUuid("ffffffff-ffff-ffff-7022-000000000000"),
                                      taliso::AccessType::Use};

// The platform whose paths keep their case; on every other one the agents compare paths in lower case.
constexpr std::int32_t kCasePreservingPlatform = 2;

std::string lowerAsciiLetters(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The UUID the console sent; none, after logging the body, for a text that is no UUID.
std::optional<IDownloadRequests::DownloadId> readDownloadUuid(IReporting& reporting, const std::string& text,
                                                              HttpRequestBodyView body)
{
    // Only the 36-character form the routes hand out names a download.
    const std::optional<boost::uuids::uuid> uuid =
        text.size() == 36 ? utils::tryParseUuid(text, true) : std::optional<boost::uuids::uuid>();
    if (!uuid)
    {
        reporting.error("an invalid uuid in json\r\n{}: not a UUID: {}", body.text(), text);
        return std::nullopt;
    }
    return IDownloadRequests::DownloadId(*uuid);
}

}  // namespace

FrontendDownloadRoutes::FrontendDownloadRoutes(const FrontendRouteContext& context, Data data,
                                               Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

IDownloadRequests& FrontendDownloadRoutes::downloads() const
{
    if (!m_collaborators.downloads)
        throw utils::DomainError(utils::ErrorCode::Unavailable, "The downloads are not set up");
    return *m_collaborators.downloads;
}

HttpReply FrontendDownloadRoutes::downloadStart(const HttpRequest& request, HttpRequestBodyView body,
                                                const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    IDownloadRequests& manager = downloads();
    const utils::JsonValuePtr json = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(json, m_context.access().groups);
    const AccessChecker checker = m_context.access().checkerFor(token.getUserUuid());
    std::int64_t moduleId = 0;
    const bool moduleRead = request.getUriArgumentInt64(moduleId, "MODULE");
    if (!checker.canAccessObject(group))
    {
        if (moduleRead)
            audit.auditObject(moduleId, ah::ActionHistoryStatus::Forbidden);
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    }
    const std::optional<da::ModuleNameAndSize> stored =
        moduleRead ? m_data.createData<da::IModuleDetailsData>(token)->getModuleNameAndSize(moduleId) : std::nullopt;
    if (!stored)
    {
        m_context.reporting().info("Cannot get argument from request to start download.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const std::vector<groups::INodePtr> allowed =
        checker.getAccessibleGroups(group, kStartRight, AccessChecker::Collect::SubtreeGroupsAndComputers);
    const IDownloadRequests::DownloadId id = manager.startModuleDownload(moduleId, token.getUserUuid().uuid(), allowed);

    utils::JsonSerializer reply(true);
    reply.beginObject();
    reply.writeName("uuid");
    reply.writeString(utils::toUuidString(id.uuid()));
    reply.writeName("moduleId");
    reply.writeNumber(moduleId);
    utils::writeOptionalText(reply, "name", stored->name);
    utils::writeOptionalNumber(reply, "size", stored->size);
    reply.writeName("password");
    reply.writeString(manager.archivePassword());
    reply.endObject();
    return HttpReply::jsonReply(200, reply.takeText());
}

HttpReply FrontendDownloadRoutes::downloadStatus(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    const utils::JsonValuePtr json = parseTopLevelJsonBody(body);
    if (!json)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    std::string uuidText;
    utils::JsonObject::getString(json, "uuid", uuidText);
    std::string type;
    if (const utils::JsonValuePtr member = json->asObject().find("type"))
        type = member->asString();
    if (type == "gridExport")
    {
        const std::optional<IDownloadRequests::DownloadId> task =
            readDownloadUuid(m_context.reporting(), uuidText, body);
        if (!task)
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        return HttpReply::jsonReply(200, m_context.grid().isExportUnfinished(task->uuid()) ? R"({"finished":false})"
                                                                                           : R"({"finished":true})");
    }
    IDownloadRequests& manager = downloads();
    const std::optional<IDownloadRequests::DownloadId> id = readDownloadUuid(m_context.reporting(), uuidText, body);
    if (!id)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    return manager.downloadStatus(*id, token.getUserUuid().uuid());
}

HttpReply FrontendDownloadRoutes::downloadCancel(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    IDownloadRequests& manager = downloads();
    const utils::JsonValuePtr json = parseTopLevelJsonBody(body);
    if (!json)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    std::string uuidText;
    utils::JsonObject::getString(json, "uuid", uuidText);
    bool remove = true;
    if (const utils::JsonValuePtr member = json->asObject().find("remove"))
        remove = member->asBool();
    const std::optional<IDownloadRequests::DownloadId> id = readDownloadUuid(m_context.reporting(), uuidText, body);
    if (!id)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    return HttpReply::stockReply(manager.cancelDownload(*id, token.getUserUuid().uuid(), remove) ? 200 : 400);
}

HttpReply FrontendDownloadRoutes::downloadRetry(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token)
{
    IDownloadRequests& manager = downloads();
    const utils::JsonValuePtr top = parseTopLevelJsonBody(body);
    if (!top)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const groups::INodePtr group = parseGroupSelection(parseJsonBody(body), m_context.access().groups);
    std::string uuidText;
    utils::JsonObject::getString(top, "uuid", uuidText);
    const std::optional<IDownloadRequests::DownloadId> id = readDownloadUuid(m_context.reporting(), uuidText, body);
    if (!id)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    // Only computers the caller may use now serve the retried download, and only under a selection the
    // caller may see.
    const AccessChecker checker = m_context.access().checkerFor(token.getUserUuid());
    std::vector<groups::INodePtr> allowed;
    if (checker.canAccessObject(group))
        allowed = checker.getAccessibleGroups(group, kRetryRight, AccessChecker::Collect::SubtreeGroupsAndComputers);
    return HttpReply::stockReply(manager.retryDownload(*id, token.getUserUuid().uuid(), allowed) ? 200 : 400);
}

HttpReply FrontendDownloadRoutes::downloadScript(const HttpRequest& request, HttpRequestBodyView body,
                                                 const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    IDownloadRequests& manager = downloads();
    const utils::JsonValuePtr json = parseJsonBody(body);
    const groups::INodePtr group = parseGroupSelection(json, m_context.access().groups);
    const AccessChecker checker = m_context.access().checkerFor(token.getUserUuid());
    std::int64_t processId = 0;
    const bool processRead = request.getUriArgumentInt64(processId, "PROCESS");
    if (!checker.canAccessObject(group))
    {
        if (processRead)
            audit.auditObject(processId, ah::ActionHistoryStatus::Forbidden);
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    }

    const auto [computersData, processes] = m_data.createData<da::IComputersData, da::IProcessesData>(token);
    std::int32_t choice = 0;
    da::Process process;
    bool usable = processRead && request.getUriArgument(choice, "CHOICE");
    if (usable)
    {
        std::optional<da::Process> stored = processes->getProcessBasics(processId);
        usable = stored && stored->computerId != 0;
        if (stored)
            process = std::move(*stored);
    }
    if (usable)
        usable = checker.canAccessObject(m_context.access().groups.findById(process.computerId));
    if (!usable)
    {
        m_context.reporting().info("Cannot get argument from request to start script download.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }

    const std::optional<da::Machine> machine = computersData->getMachine(process.computerId);
    const std::int32_t platform = machine ? static_cast<std::int32_t>(machine->osFamily) : 0;
    const std::vector<ScriptCandidate> candidates = extractScriptCandidates(process.moduleName, process.commandLine);
    std::string workingDirectory;
    if (!candidates.empty())
        workingDirectory = processes->getProcessWorkingDirectory(processId).value_or(std::string());

    // A script the process's interpreter ran, and nothing else, needs no choice.
    const ScriptCandidate* chosen = nullptr;
    if (candidates.size() == 1 && candidates.front().confidence == Confidence::InterpreterScript)
        chosen = &candidates.front();
    else if (choice >= 0 && static_cast<std::size_t>(choice) < candidates.size())
        chosen = &candidates[static_cast<std::size_t>(choice)];

    if (!chosen)
    {
        // A listing starts nothing: no record.
        audit.markWritten();
        utils::JsonSerializer listing(true);
        listing.beginObject();
        listing.writeName("scripts");
        listing.beginArray();
        for (const ScriptCandidate& candidate : candidates)
        {
            listing.nextElement();
            listing.beginArray();
            listing.nextElement();
            listing.writeString(candidate.path);
            listing.nextElement();
            listing.writeNumber(static_cast<std::int32_t>(candidate.confidence));
            listing.endArray();
        }
        listing.endArray();
        listing.endObject();
        return HttpReply::jsonReply(200, listing.takeText());
    }

    const std::vector<groups::INodePtr> allowed =
        checker.getAccessibleGroups(group, kScriptRight, AccessChecker::Collect::SubtreeGroupsAndComputers);
    const std::string requestedPath =
        platform == kCasePreservingPlatform ? chosen->path : lowerAsciiLetters(chosen->path);
    const IDownloadRequests::DownloadId id = manager.startScriptDownload(
        process.computerId, processId, requestedPath, workingDirectory, token.getUserUuid().uuid(), allowed);
    const events::PrefixedPath prefixed =
        events::PrefixedPath::fromFullPath(utils::toWideReplacing(chosen->path), static_cast<std::uint32_t>(platform));

    utils::JsonSerializer reply(true);
    reply.beginObject();
    reply.writeName("uuid");
    reply.writeString(utils::toUuidString(id.uuid()));
    reply.writeName("path");
    reply.writeString(chosen->path);
    reply.writeName("name");
    reply.writeString(utils::toUtf8(prefixed.fileName()));
    reply.writeName("password");
    reply.writeString(manager.archivePassword());
    reply.endObject();
    return HttpReply::jsonReply(200, reply.takeText());
}

}  // namespace web
