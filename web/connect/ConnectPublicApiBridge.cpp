/*
 * Turns an in-memory connect request into a call on the public REST API handler. The request
 * becomes an HttpRequest and a token, and its operation is looked up among the read methods first
 * and the write methods second; a write also gets an audit helper. The handler's reply, or the
 * ApiError it throws, comes back as a BridgeReply. The rights table is only handed out by
 * requiredRights and is not consulted when a call is made, so rights have to be checked before it.
 */
#include "web/connect/ConnectPublicApiBridge.h"

#include <stdexcept>
#include <utility>

#include <pugixml.hpp>

#include "common/errors/Bug.h"
#include "rules/definitions/RuleInfoReader.h"
#include "web/api/ApiError.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/publicapi/PublicApiHandler.h"

namespace web
{

namespace
{

namespace connect = vq::server::connect_integration;

using ReadMethod = HttpReply (PublicApiHandler::*)(const HttpRequest&, HttpRequestBodyView, const jwt::Token&) const;
using WriteMethod = HttpReply (PublicApiHandler::*)(const HttpRequest&, HttpRequestBodyView, const jwt::Token&,
                                                    AuditHandler::AuditHelper&) const;

// Null means "not a read" and sends call on to writeMethodOf. A new read operation needs a case
// here, or it ends at the assertion in call.
ReadMethod readMethodOf(connect::PublicApiOperation operation)
{
    switch (operation)
    {
    case connect::PublicApiOperation::GetRules:
        return &PublicApiHandler::getRules;
    case connect::PublicApiOperation::GetRule:
        return &PublicApiHandler::getRule;
    case connect::PublicApiOperation::GetExclusions:
        return &PublicApiHandler::getExclusions;
    case connect::PublicApiOperation::GetExclusion:
        return &PublicApiHandler::getExclusion;
    case connect::PublicApiOperation::GetDetections:
        return &PublicApiHandler::getDetections;
    case connect::PublicApiOperation::GetProcessTree:
        return &PublicApiHandler::getProcessTree;
    case connect::PublicApiOperation::GetModule:
        return &PublicApiHandler::getModule;
    case connect::PublicApiOperation::GetModules:
        return &PublicApiHandler::getModules;
    default:
        return nullptr;
    }
}

// Kept apart from the reads because these methods take an AuditHelper as well, which makes their
// pointer type different. Null is returned for reads and for operations in neither switch.
WriteMethod writeMethodOf(connect::PublicApiOperation operation)
{
    switch (operation)
    {
    case connect::PublicApiOperation::NewRuleTargets:
        return &PublicApiHandler::newRuleTargets;
    case connect::PublicApiOperation::EditRuleTargets:
        return &PublicApiHandler::editRuleTargets;
    case connect::PublicApiOperation::EnableOrDisableRule:
        return &PublicApiHandler::enableOrDisableRule;
    case connect::PublicApiOperation::DeleteRule:
        return &PublicApiHandler::deleteRule;
    case connect::PublicApiOperation::NewExclusionTargets:
        return &PublicApiHandler::newExclusionTargets;
    case connect::PublicApiOperation::EditExclusion:
        return &PublicApiHandler::editExclusion;
    case connect::PublicApiOperation::DeleteExclusion:
        return &PublicApiHandler::deleteExclusion;
    case connect::PublicApiOperation::UpdateDetection:
        return &PublicApiHandler::updateDetection;
    case connect::PublicApiOperation::BlockExecutable:
        return &PublicApiHandler::blockExecutable;
    case connect::PublicApiOperation::UnblockExecutable:
        return &PublicApiHandler::unblockExecutable;
    default:
        return nullptr;
    }
}

// Carries over the status and the content, whose buffers are joined in order into one body.
connect::BridgeReply replyOf(HttpReply reply)
{
    connect::BridgeReply result;
    result.status = reply.getStatus();
    for (std::string& buffer : reply.content)
        result.body += buffer;
    return result;
}

}  // namespace

ConnectPublicApiBridge::ConnectPublicApiBridge(std::shared_ptr<const PublicApiHandler> handler,
                                               audit_log::IActionHistoryStore* audit, RightsTable rights)
    : m_handler(std::move(handler)), m_audit(audit), m_rights(std::move(rights))
{
}

std::vector<taliso::AccessRight> ConnectPublicApiBridge::requiredRights(Operation operation) const
{
    const auto found = m_rights.find(operation);
    return found == m_rights.end() ? std::vector<taliso::AccessRight>() : found->second;
}

connect::BridgeReply ConnectPublicApiBridge::call(const connect::BridgeRequest& request,
                                                  const connect::ConnectCaller& caller) const
{
    HttpRequest http;
    http.method = request.method;
    http.uri = request.target;
    // The target is not split: uri and path get the same text, and the arguments arrive separately
    // in the request.
    http.path = request.target;
    http.versionMajor = 1;
    http.versionMinor = 1;
    http.arguments = request.arguments;
    // The view is given a pointer into request.body, so the request has to stay alive and
    // unchanged during the handler call. An empty body is passed as null with size 0.
    const HttpRequestBodyView body{request.body.empty() ? nullptr : request.body.c_str(), request.body.size()};
    // Stands before the try, so an exception from this line is not turned into a refusal.
    const jwt::Token token = jwt::Token::fromRequestText(caller.token);
    try
    {
        // A read returns here and leaves no audit record from this method.
        if (const ReadMethod read = readMethodOf(request.operation))
            return replyOf((m_handler.get()->*read)(http, body, token));
        const WriteMethod write = writeMethodOf(request.operation);
        // The connect services build their requests: each operation has its handler, and a write its audit.
        VQ_ASSERT(write && request.audit);
        // Made before the handler runs, because the handler takes it by reference and can write
        // the record itself.
        AuditHandler::AuditHelper audit(request.audit->objectType, request.audit->operation, m_audit);
        // The caller was checked before the call: its records carry the caller's name.
        audit.setUserUuid(token.getUserUuid());
        HttpReply reply = (m_handler.get()->*write)(http, body, token, audit);
        // The status is read before replyOf takes the reply over.
        const ah::ActionHistoryStatus result = AuditHandler::classify(reply.getStatus());
        // Writes a record only for a failed reply the handler has not recorded, so one change does
        // not get two. A successful reply without a record gets none here.
        if (!audit.isWritten() && result != ah::ActionHistoryStatus::Success)
            audit.writeRecord(result);
        return replyOf(std::move(reply));
    }
    catch (const api_helper::ApiError& e)
    {
        // The body stays empty; the refusal carries the status again with the index of the
        // message. Exceptions of other types pass on to the caller.
        connect::BridgeReply refused;
        refused.status = e.status();
        refused.refusal = connect::BridgeRefusal{e.status(), e.messageIndex()};
        return refused;
    }
}

std::vector<std::int32_t> ConnectPublicApiBridge::accessibleGroupIds(const connect::ConnectCaller& caller) const
{
    // Without a user there is no token to read, and the handler is not asked.
    if (!caller.namesUser())
        return {};
    const jwt::Token token = jwt::Token::fromRequestText(caller.token);
    return m_handler->accessibleGroupIds(token.getUserUuid());
}

bool ConnectPublicApiBridge::canAccessGroup(const connect::ConnectCaller& caller, std::int32_t groupId,
                                            const std::vector<taliso::AccessRight>& rights) const
{
    if (!caller.namesUser())
        return false;
    const jwt::Token token = jwt::Token::fromRequestText(caller.token);
    // A value returned by checkGroupAccess is an objection, so access is granted when there is
    // none.
    return !m_handler->checkGroupAccess(groupId, token, rights).has_value();
}

std::string ConnectPublicApiBridge::ruleExplanation(const std::string& ruleXml) const
{
    if (ruleXml.empty())
        return {};
    pugi::xml_document document;
    // parse_default alone drops comments; the added flag keeps them as nodes, which is why the
    // loop below has to step over them. Text that does not parse gives an empty explanation.
    if (!document.load_buffer(ruleXml.data(), ruleXml.size(), pugi::parse_default | pugi::parse_comments))
        return {};
    std::string explanation;
    std::string maliciousCauses;
    std::string benignCauses;
    // The rule element, past any comment before it.
    pugi::xml_node rule = document.first_child();
    while (rule && rule.type() != pugi::node_element)
        rule = rule.next_sibling();
    // The reader fills three texts at once; the two cause texts are discarded.
    rulez::readDescriptionTexts(explanation, maliciousCauses, benignCauses, nullptr, rule);
    return explanation;
}

}  // namespace web
