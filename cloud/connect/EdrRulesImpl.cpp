/*
 * Answers the gRPC calls on EDR rules by turning them into requests to the public REST API inside
 * this process and its JSON replies back into messages. A handler first authenticates the caller
 * for one public operation, then hands that same caller to its bridge calls, and ends with the
 * status of the first step that fails. Single rules are read through the list operation with a
 * filter on the UUID. Create and update finish with such a read, so their response holds the rule
 * as the API shows it afterwards. A std::exception on the way is logged and answered as an
 * internal error.
 */
#include "cloud/connect/EdrRulesImpl.h"

#include <exception>
#include <vector>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/GrpcStatusConversion.h"
#include "cloud/connect/RuleConversions.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"

namespace vq::server::connect_integration::internal
{

namespace
{

namespace v2 = korvan::quillet::incident_management::v2;

// One text serves both a malformed UUID and a rule that was not found, so the answer does not tell
// the caller which of the two it was.
constexpr const char* kItemNotFound = "Item not found";

// The UUID goes into the URL and into the arguments, and both must name the same rule and id type.
// With version "V2" and a UUID u, the target is "/API/V2/RULES/u?$idType=uuid". The path takes the
// text unescaped, so callers pass a UUID that canonicalUuid or the API itself returned.
BridgeRequest ruleRequest(PublicApiOperation operation, std::string method, const std::string& uuid,
                          std::optional<ah::ActionHistoryOperation> audit, std::string body, const char* version = "V1")
{
    BridgeRequest request;
    request.operation = operation;
    request.method = std::move(method);
    request.target = fmt::format("/API/{}/RULES/{}?$idType=uuid", version, uuid);
    request.arguments = {{"rule", uuid}, {"query", "?$idType=uuid"}};
    request.body = std::move(body);
    // Writes name their operation for the action history; the read of a rule's targets passes
    // nullopt and leaves the audit unset.
    if (audit)
        request.audit = BridgeAudit{ah::DatabaseObjectType::Rule, *audit};
    return request;
}

BridgeRequest listRequest(std::string query)
{
    BridgeRequest request;
    request.operation = PublicApiOperation::GetRules;
    request.method = "GET";
    // The target must copy the query before the next statement moves it into the arguments; in the
    // other order the target could lose its filter.
    request.target = "/API/V1/RULES" + query;
    request.arguments = {{"query", std::move(query)}};
    return request;
}

// Create and update replies are both read as {"RULE": {"uuid": ...}}, and both handlers use the
// result to read the rule back.
std::string createdRuleUuid(const BridgeReply& reply)
{
    const utils::JsonValuePtr document = utils::JsonValue::parseTextShared(reply.body, true);
    return utils::JsonObject::get(utils::JsonObject::get(document, "RULE"), "uuid")->asString();
}

// The pointers lead into the rule's own scopes, so the rule must outlive the vector and keep its
// scopes unchanged meanwhile. The callers use the vector up within one expression.
std::vector<const v2::EdrRuleScope*> scopesOf(const v2::EdrRule& rule)
{
    std::vector<const v2::EdrRuleScope*> scopes;
    for (const v2::EdrRuleScope& scope : rule.scopes())
        scopes.push_back(&scope);
    return scopes;
}

// The write body of a new definition with the targets of the rule's public reply ({"RULE": {...,
// "targetUuids": [...]}}); none when the reply lists none.
std::string ruleBodyWithTargets(const std::string& xml, const BridgeReply& current)
{
    const utils::JsonValuePtr document = utils::JsonValue::parseTextShared(current.body, true);
    const utils::JsonValuePtr targets = utils::JsonObject::get(document, "RULE")->asObject().find("targetUuids");
    // This rule is only a carrier: makeRuleBodyJson takes scopes, so each target UUID is wrapped
    // in one. It has to live until the body is built, since scopesOf returns pointers into it.
    v2::EdrRule carrier;
    if (targets && targets->isArray())
        for (const utils::JsonValuePtr& target : targets->asArray().elements())
            carrier.add_scopes()->set_device_group_uuid(target->asString());
    return makeRuleBodyJson(xml, scopesOf(carrier));
}

}  // namespace

ConnectStatus EdrRulesImpl::failed(const std::exception& e, const char* what) const
{
    m_reporting.logWithException(Error, e, "{}", what);
    return makeInternalErrorStatus("the request could not be completed, see the server log");
}

ConnectStatus EdrRulesImpl::getRule(const std::string& uuid, const ConnectCaller& caller, v2::EdrRule& rule) const
{
    const std::optional<std::string> canonical = canonicalUuid(uuid);
    if (!canonical)
        return {connect_code::NotFound, kItemNotFound};
    // The filter gets the canonical UUID, not the caller's text, which would otherwise land inside
    // the quotes of the expression.
    const BridgeReply reply =
        m_publicApi.call(listRequest(fmt::format("?$select=*&$filter=(guid eq \"{}\")", *canonical)), caller);
    if (reply.refusal || reply.status != 200)
        return statusOfReply(reply);
    RuleListPage page = edrRulesFromListReply(utils::JsonValue::parseTextShared(reply.body, true));
    // A list that matches nothing can still come with status 200, so a missing rule shows only as
    // an empty page.
    if (page.rules.empty())
        return {connect_code::NotFound, kItemNotFound};
    // One UUID should pick one rule. With two in the reply, taking the first could show or change
    // the wrong one, so the call ends here and the output rule stays untouched.
    if (page.rules.size() > 1)
        return {connect_code::Internal, fmt::format("getRule unexpected response size: {}", page.rules.size())};
    rule = std::move(page.rules.front());
    return {};
}

// One flag picks both the audit operation and the body, which keeps the history in step with the
// change: true gives Enabled with {"enabled": true}, false gives Disabled with {"enabled": false}.
// The present state is not read first, so a rule already in the wanted state gets the request too.
ConnectStatus EdrRulesImpl::setRuleEnabled(const std::string& uuid, bool enabled, const ConnectCaller& caller) const
{
    const std::optional<std::string> canonical = canonicalUuid(uuid);
    if (!canonical)
        return {connect_code::NotFound, kItemNotFound};
    const BridgeReply reply = m_publicApi.call(
        ruleRequest(PublicApiOperation::EnableOrDisableRule, "PATCH", *canonical,
                    enabled ? ah::ActionHistoryOperation::Enabled : ah::ActionHistoryOperation::Disabled,
                    enabled ? R"({"enabled": true})" : R"({"enabled": false})"),
        caller);
    return statusOfReply(reply);
}

grpc::Status EdrRulesImpl::CreateEdrRule(grpc::ServerContext* context, const v2::CreateEdrRuleRequest* request,
                                         v2::CreateEdrRuleResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::NewRuleTargets, true);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const v2::EdrRule& wanted = request->rule();
        BridgeRequest create;
        create.operation = PublicApiOperation::NewRuleTargets;
        create.method = "POST";
        create.target = "/API/V2/RULES";
        create.arguments = {{"enabled", wanted.enabled() ? "1" : "0"}};
        create.body = makeRuleBodyJson(wanted.xml_definition(), scopesOf(wanted));
        create.audit = BridgeAudit{ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Created};
        const BridgeReply reply = m_publicApi.call(create, *caller.caller);
        // Creation is expected to answer 201, where the reads and the update expect 200.
        if (reply.refusal || reply.status != 201)
            return toGrpcStatus(statusOfReply(reply));
        const std::string uuid = createdRuleUuid(reply);
        ConnectStatus status = getRule(uuid, *caller.caller, *response->mutable_rule());
        // A new rule starts as the console makes it; the state the caller asked for is set afterwards.
        if (status.ok() && response->rule().enabled() != wanted.enabled())
        {
            // The rule exists by now: when the switch is refused, the call ends with the switch's
            // status and the new rule is not deleted again.
            const ConnectStatus toggled = setRuleEnabled(uuid, wanted.enabled(), *caller.caller);
            if (!toggled.ok())
                return toGrpcStatus(toggled);
            // The first copy still shows the state before the switch, so the rule is read once
            // more over it.
            status = getRule(uuid, *caller.caller, *response->mutable_rule());
        }
        return toGrpcStatus(status);
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "GRPC Create Edr Rule internal error"));
    }
}

grpc::Status EdrRulesImpl::DeleteEdrRule(grpc::ServerContext* context, const v2::DeleteEdrRuleRequest* request,
                                         v2::DeleteEdrRuleResponse*)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::DeleteRule, true);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        // Unlike the switch, the delete has no helper that checks the UUID, so it is made
        // canonical here before it goes into the URL.
        const std::optional<std::string> uuid = canonicalUuid(request->rule_uuid());
        if (!uuid)
            return toGrpcStatus({connect_code::NotFound, kItemNotFound});
        const BridgeReply reply = m_publicApi.call(
            ruleRequest(PublicApiOperation::DeleteRule, "DELETE", *uuid, ah::ActionHistoryOperation::Deleted, {}),
            *caller.caller);
        return toGrpcStatus(statusOfReply(reply));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "GRPC Delete Edr Rule internal error"));
    }
}

grpc::Status EdrRulesImpl::DisableEdrRule(grpc::ServerContext* context, const v2::DisableEdrRuleRequest* request,
                                          v2::DisableEdrRuleResponse*)
{
    try
    {
        // Authentication comes before the UUID check inside setRuleEnabled, so a caller who fails
        // it learns nothing about the UUID.
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::EnableOrDisableRule, true);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        return toGrpcStatus(setRuleEnabled(request->rule_uuid(), false, *caller.caller));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "GRPC Toggle Edr Rule internal error"));
    }
}

grpc::Status EdrRulesImpl::EnableEdrRule(grpc::ServerContext* context, const v2::EnableEdrRuleRequest* request,
                                         v2::EnableEdrRuleResponse*)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::EnableOrDisableRule, true);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        return toGrpcStatus(setRuleEnabled(request->rule_uuid(), true, *caller.caller));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "GRPC Toggle Edr Rule internal error"));
    }
}

grpc::Status EdrRulesImpl::GetEdrRule(grpc::ServerContext* context, const v2::GetEdrRuleRequest* request,
                                      v2::GetEdrRuleResponse* response)
{
    // Caught here as everywhere: nothing a handler throws may leave a service method.
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetRules, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        // mutable_rule makes the field present before getRule runs; when the rule is not found it
        // stays empty and the status carries the result.
        return toGrpcStatus(getRule(request->rule_uuid(), *caller.caller, *response->mutable_rule()));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "GRPC Get Edr Rule internal error"));
    }
}

grpc::Status EdrRulesImpl::ListEdrRules(grpc::ServerContext* context, const v2::ListEdrRulesRequest* request,
                                        v2::ListEdrRulesResponse* response)
{
    try
    {
        const ListStart start =
            startList(*context, PublicApiOperation::GetRules, request->page_size(), request->page_token(), true);
        if (!start.caller)
            return toGrpcStatus(start.status);
        const std::optional<SeverityRange> range = severityRangeOfLevel(request->severity_level());
        // Pages go by family id, not by offset: each takes the ids above the last one seen, in
        // ascending order, so a rule deleted between two calls does not shift the next page. With
        // lastId 40 and page size 50 the query holds "ruleFamilyId gt 40" and "$top=50". A
        // severity range is open below and closed above: for 20 to 40, a score of 20 is out and 40
        // is in.
        const std::string query =
            range ? fmt::format("?$select=*&$filter=(ruleFamilyId gt {} AND severityScore gt {} AND severityScore le "
                                "{})&$orderBy=ruleFamilyId asc&$top={}&$count=1",
                                start.lastId, range->lower, range->upper, start.pageSize)
                  : fmt::format("?$select=*&$filter=(ruleFamilyId gt {})&$orderBy=ruleFamilyId asc&$top={}&$count=1",
                                start.lastId, start.pageSize);
        const BridgeReply reply = m_publicApi.call(listRequest(query), *start.caller);
        if (reply.refusal || reply.status != 200)
            return toGrpcStatus(statusOfReply(reply));
        const utils::JsonValuePtr document = utils::JsonValue::parseTextShared(reply.body, true);
        RuleListPage page = edrRulesFromListReply(document);
        // The handler honours "$top"; a longer answer is cut so that the page stays within its bound.
        if (page.rules.size() > start.pageSize)
            page.rules.resize(start.pageSize);
        // Moving the rules out leaves the vector's size as it was, and the check for a full page
        // below relies on that.
        for (v2::EdrRule& rule : page.rules)
            *response->add_rules() = std::move(rule);
        // A full page gets a token because more rules may follow; a shorter one ends the list.
        // With page size 50 and exactly 50 rules left, the token leads to one more page, which is
        // empty and has no token.
        if (page.rules.size() == start.pageSize)
            response->set_next_page_token(makePageToken(start.pageSize, page.lastFamilyId));
        if (request->include_total_size())
            response->set_total_size(static_cast<std::uint32_t>(utils::JsonObject::get(document, "count")->asInt()));
        return toGrpcStatus(replyStatus(reply.status));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "GRPC ListEdrRules internal error"));
    }
}

grpc::Status EdrRulesImpl::UpdateEdrRuleDefinition(grpc::ServerContext* context,
                                                   const v2::UpdateEdrRuleDefinitionRequest* request,
                                                   v2::UpdateEdrRuleDefinitionResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::EditRuleTargets, true);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        // The lookup comes first so that an unknown UUID ends the call before anything is written.
        // The requests after it use the UUID the API returned.
        v2::EdrRule current;
        if (const ConnectStatus found = getRule(request->rule_uuid(), *caller.caller, current); !found.ok())
            return toGrpcStatus(found);
        // The rule keeps its targets: they go with the new definition, or the handler would put the rule
        // back on the caller's home group.
        const BridgeReply targets = m_publicApi.call(
            ruleRequest(PublicApiOperation::GetRule, "GET", current.uuid(), std::nullopt, {}), *caller.caller);
        if (targets.refusal || targets.status != 200)
            return toGrpcStatus(statusOfReply(targets));
        const BridgeReply reply =
            m_publicApi.call(ruleRequest(PublicApiOperation::EditRuleTargets, "PUT", current.uuid(),
                                         ah::ActionHistoryOperation::Modified,
                                         ruleBodyWithTargets(request->xml_definition(), targets), "V2"),
                             *caller.caller);
        if (reply.refusal || reply.status != 200)
            return toGrpcStatus(statusOfReply(reply));
        // The rule is read back by the UUID in the update's reply, not by the one in the request.
        return toGrpcStatus(getRule(createdRuleUuid(reply), *caller.caller, *response->mutable_rule()));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "GRPC Update Edr Rule internal error"));
    }
}

}  // namespace vq::server::connect_integration::internal
