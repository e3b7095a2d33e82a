#include "web/handlers/frontend/FrontendSandboxRoutes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/errors/ErrorCode.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/TextEscaping.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IProcessesData.h"
#include "db/access/ProcessRecords.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/ConsoleLinks.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/JsonBodyFromServer.h"
#include "web/handlers/ProcessComputerAccess.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRemediationRoutes.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

namespace
{

// The remediation kind of a sandbox submission, the second id of its audit record.
constexpr std::int64_t kSandboxSubmissionKind = 10;
constexpr std::size_t kMaxSubmissionComputers = 200;
// The module's sandbox state once its submission is queued.
constexpr std::int32_t kSandboxStateQueued = 0;

template <typename Digest>
std::string upperHex(const std::optional<Digest>& digest)
{
    return digest ? utils::toHexString(digest->data(), digest->size(), false) : std::string();
}

}  // namespace

FrontendSandboxRoutes::FrontendSandboxRoutes(const FrontendRouteContext& context, Data data,
                                             FrontendRemediationRoutes& remediation, Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_remediation(remediation), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendSandboxRoutes::submitToSandvault(const HttpRequest&, HttpRequestBodyView body,
                                                   const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!m_collaborators.remediations)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body.text());
    const std::int64_t moduleId = utils::JsonObject::get(root, "moduleId")->asInt();

    const auto [actionHistory, blockedHashes, moduleInformation, processes] =
        m_data
            .createData<da::IActionHistoryData, da::IBlockedHashesData, da::IModuleInformationData, da::IProcessesData>(
                token);
    const std::optional<utils::UniqueModuleIdentifier> stored = moduleInformation->getModuleHash(moduleId);
    if (!stored)
        return replyForErrorCode(utils::ErrorCode::NotFound);
    const utils::UniqueModuleIdentifier& module = *stored;

    std::string commandLine;
    if (const utils::JsonValuePtr processMember = root->asObject().find("processId"))
    {
        const std::int64_t processId = processMember->asInt();
        // The command line travels to other computers' agents: only one the caller may see goes.
        const ProcessComputerAccess found =
            checkProcessComputerAccess(*processes, processId, m_context.access(), token);
        if (const std::optional<utils::ErrorCode> refusal = processAccessRefusal(found, utils::ErrorCode::NotFound))
            return replyForErrorCode(*refusal);
        commandLine = found.process.commandLine;
    }

    const std::vector<std::int32_t> seenOn = moduleInformation->getComputersWhereModuleSeen(moduleId);
    if (seenOn.empty())
        return replyForErrorCode(utils::ErrorCode::NotFound);
    const taliso::AccessRight submitRight{consoleRightId(0x7004, 0x2039), taliso::AccessType::Use};
    const AccessChecker checker = m_context.access().checkerFor(token.getUserUuid());
    std::vector<std::int32_t> computers;
    for (const std::int32_t computerId : seenOn)
    {
        if (computers.size() == kMaxSubmissionComputers)
            break;
        if (checker.hasAllRightsOnGroup(computerId, {&submitRight, 1}))
            computers.push_back(computerId);
    }
    if (computers.empty())
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    const std::string sha1 = upperHex(module.sha1);
    const std::string sha256 = upperHex(module.sha256);
    m_context.reporting().info("Submitting file to Sandvault by hash: sha1: \"{}\", sha256: \"{}\", computers: [{}]",
                               sha1, sha256, fmt::join(computers, ", "));
    const int status = requestSandvaultSubmission(computers, sha1, sha256, commandLine, moduleId, token, audit);
    // The state changes only once the agents have the job: a refused submission keeps what was there.
    if (status == 200)
    {
        blockedHashes->clearModuleSandvaultKorvanState(moduleId);
        blockedHashes->setModuleSandvaultKorvanState(moduleId, kSandboxStateQueued);
    }

    const boost::uuids::uuid& user = audit.getUserUuid();
    actionHistory->tryStoreObject(ah::ActionHistoryRecord(
        moduleId, kSandboxSubmissionKind, static_cast<std::int32_t>(ah::DatabaseObjectType::Executable),
        static_cast<std::int32_t>(ah::ActionHistoryOperation::SubmitToSandvault),
        static_cast<std::int32_t>(status == 200 ? ah::ActionHistoryStatus::Success : ah::ActionHistoryStatus::Failure),
        user.is_nil() ? std::nullopt : std::optional<boost::uuids::uuid>(user), std::nullopt));
    audit.markWritten();
    return HttpReply::stockReply(status);
}

int FrontendSandboxRoutes::requestSandvaultSubmission(const std::vector<std::int32_t>& computers,
                                                      const std::string& sha1, const std::string& sha256,
                                                      const std::string& commandLine, std::int64_t moduleId,
                                                      const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::string job = fmt::format(
        "{{\"action\":\"submitToSandvault\",\"computerIds\":[{}],\"sha1\":\"{}\",\"sha256\":\"{}\",\"commandLine\":\"{}"
        "\",\"fromRule\":{},\"moduleId\":{}}}",
        fmt::join(computers, ", "), sha1, sha256, utils::jsonEscape(commandLine), false, moduleId);
    return m_remediation.dispatchRemediation(utils::JsonValue::parseTextDefault(job), token, audit).status;
}

HttpReply FrontendSandboxRoutes::getSandvaultApiUsageReport(const HttpRequest& request, HttpRequestBodyView,
                                                            const jwt::Token&)
{
    std::string hash;
    std::string key;
    if (!request.getParameter(hash, "HASH") || !request.getParameter(key, "KEY"))
        throw std::runtime_error("Attribute with given name not found");
    // The key is the caller's secret for the service: it goes into the request and nowhere else.
    const std::string target = "/details?hash=" + percentEncodeQueryComponent(hash) +
                               "&key=" + percentEncodeQueryComponent(key) + "&lang=en_US&raw=1";

    const utils::ConfigurationManager* configuration = m_collaborators.configuration;
    JsonServer server;
    if (configuration)
    {
        server.host = configuration->getStringAtPath("Server.DyvaultServerAddress", "");
        const int port = configuration->getIntAtPath("Server.DyvaultServerPort", 443);
        if (port < 1 || port > 65535)
            return replyForErrorCode(utils::ErrorCode::Internal);
        server.port = static_cast<std::uint16_t>(port);
        server.trustedCertificates = configuration->findPathAtPath("Server.DyvaultTrustedCertificates").value_or("");
    }
    if (server.host.empty())
        return replyForErrorCode(utils::ErrorCode::Internal);

    const ServerJsonReply reply = getJsonBodyFromServer(server, target, m_context.reporting(), configuration);
    if (reply.document)
    {
        const utils::JsonValuePtr report =
            reply.document->isObject() ? reply.document->asObject().find("replication_report") : nullptr;
        const utils::JsonValuePtr apilogs = jsonMember(report, "apilogs");
        if (!apilogs)
            return HttpReply::stockReply(204);
        return HttpReply::jsonReply(200, utils::JsonValue::writeShared(apilogs));
    }
    if (reply.status == 404)
        return replyForErrorCode(utils::ErrorCode::NotFound);
    if (reply.status == 408)
        return replyForErrorCode(utils::ErrorCode::Internal);
    return replyForErrorCode(utils::ErrorCode::InvalidInput);
}

}  // namespace web
