#include "cloud/connect/EdrRuleExclusionsImpl.h"

#include <exception>
#include <memory>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/ExclusionConversions.h"
#include "cloud/connect/GrpcStatusConversion.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "db/access/IConsoleExclusionsData.h"

namespace vq::server::connect_integration::internal
{

namespace
{

namespace v2 = korvan::quillet::incident_management::v2;

// The public API's message code of a UUID text that is no UUID.
constexpr std::uint64_t kIncorrectUuid = 10;

bool succeeded(const BridgeReply& reply)
{
    return !reply.refusal && reply.status >= 200 && reply.status <= 202;
}

ConnectStatus unknownError()
{
    return {connect_code::Unknown, "Internal error"};
}

BridgeRequest getRequest(const std::string& uuid)
{
    BridgeRequest request;
    request.operation = PublicApiOperation::GetExclusion;
    request.method = "GET";
    request.target = fmt::format("/API/V1/EXCLUSIONS/{}?$select=*&$idtype=uuid", uuid);
    request.arguments = {{"QUERY", "?$select=*&$idtype=uuid"}, {"EXCLUSION", uuid}};
    return request;
}

BridgeRequest patchRequest(const std::string& uuid, std::string body, ah::ActionHistoryOperation operation)
{
    BridgeRequest request;
    request.operation = PublicApiOperation::EditExclusion;
    request.method = "PUT";
    request.target = fmt::format("/API/V1/EXCLUSIONS/{}?$idType=uuid&$select=*", uuid);
    request.arguments = {{"EXCLUSION", uuid}, {"query", "?$idType=uuid&$select=*"}};
    request.body = std::move(body);
    request.audit = BridgeAudit{ah::DatabaseObjectType::Exclusion, operation};
    return request;
}

}  // namespace

ConnectStatus EdrRuleExclusionsImpl::failed(const std::exception& e, const char* what, int code) const
{
    m_reporting.logWithException(Error, e, "{}", what);
    return {code, "Internal error"};
}

EdrRuleExclusionsImpl::CallerAndUuid EdrRuleExclusionsImpl::authenticateWithUuid(const grpc::ServerContext& context,
                                                                                 PublicApiOperation operation,
                                                                                 bool needsUser,
                                                                                 const std::string& uuid) const
{
    AuthenticationOutcome outcome = authenticate(context, operation, needsUser);
    if (!outcome.caller)
        return {std::nullopt, {}, outcome.status};
    if (uuid.empty())
        return {std::nullopt, {}, {connect_code::InvalidArgument, "missing rule uuid"}};
    // Only a UUID goes into the request's target: anything else is answered as the REST route answers it.
    std::optional<std::string> canonical = canonicalUuid(uuid);
    if (!canonical)
        return {std::nullopt, {}, makeSubServiceFailureStatus(404, kIncorrectUuid)};
    return {std::move(outcome.caller), std::move(*canonical), {}};
}

ConnectStatus EdrRuleExclusionsImpl::readExclusion(const std::string& uuid, const ConnectCaller& caller,
                                                   v2::EdrRuleExclusion& exclusion) const
{
    const BridgeReply reply = m_publicApi.call(getRequest(uuid), caller);
    if (!succeeded(reply))
        return statusOfReply(reply);
    const std::shared_ptr<da::IConsoleExclusionsData> data = m_data();
    if (!readExclusionReply(*data, reply.body, exclusion))
        return unknownError();
    return replyStatus(reply.status);
}

grpc::Status EdrRuleExclusionsImpl::CreateEdrRuleExclusion(grpc::ServerContext* context,
                                                           const v2::CreateEdrRuleExclusionRequest* request,
                                                           v2::CreateEdrRuleExclusionResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::NewExclusionTargets, true);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        if (!request->has_exclusion())
            return toGrpcStatus({connect_code::InvalidArgument, "missing exclusion argument"});
        const v2::EdrRuleExclusion& wanted = request->exclusion();
        if (!wanted.uuid().empty())
            return toGrpcStatus({connect_code::InvalidArgument, "exclusion uuid can be set only by server"});
        if (wanted.xml_definition().empty())
            return toGrpcStatus({connect_code::InvalidArgument, "exclusion xml_definition can't be empty"});
        if (wanted.rule_uuids().empty())
            return toGrpcStatus({connect_code::InvalidArgument,
                                 "exclusion must be attached to at least one rule. \"rule_uuids\" can't be empty"});
        BridgeRequest create;
        create.operation = PublicApiOperation::NewExclusionTargets;
        create.method = "POST";
        create.target = "/API/V2/EXCLUSIONS";
        create.arguments = {{"QUERY", "?$select=*"}};
        create.body = buildExclusionBody(wanted);
        create.audit = BridgeAudit{ah::DatabaseObjectType::Exclusion, ah::ActionHistoryOperation::Created};
        const BridgeReply reply = m_publicApi.call(create, *caller.caller);
        if (!succeeded(reply))
            return toGrpcStatus(statusOfReply(reply));
        const std::shared_ptr<da::IConsoleExclusionsData> data = m_data();
        if (!readExclusionReply(*data, reply.body, *response->mutable_exclusion()))
            return toGrpcStatus(
                {connect_code::Internal, "exclusion created, but failed read details of created exclusion"});
        return grpc::Status::OK;
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "EdrRuleExclusionsImpl::CreateEdrRuleExclusion", connect_code::Unknown));
    }
}

grpc::Status EdrRuleExclusionsImpl::GetEdrRuleExclusion(grpc::ServerContext* context,
                                                        const v2::GetEdrRuleExclusionRequest* request,
                                                        v2::GetEdrRuleExclusionResponse* response)
{
    try
    {
        const CallerAndUuid call =
            authenticateWithUuid(*context, PublicApiOperation::GetExclusion, false, request->exclusion_uuid());
        if (!call.caller)
            return toGrpcStatus(call.status);
        return toGrpcStatus(readExclusion(call.uuid, *call.caller, *response->mutable_exclusion()));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "EdrRuleExclusionsImpl::GetEdrRuleExclusion", connect_code::Unknown));
    }
}

grpc::Status EdrRuleExclusionsImpl::DeleteEdrRuleExclusion(grpc::ServerContext* context,
                                                           const v2::DeleteEdrRuleExclusionRequest* request,
                                                           v2::DeleteEdrRuleExclusionResponse*)
{
    try
    {
        const CallerAndUuid call =
            authenticateWithUuid(*context, PublicApiOperation::DeleteExclusion, true, request->exclusion_uuid());
        if (!call.caller)
            return toGrpcStatus(call.status);
        BridgeRequest remove;
        remove.operation = PublicApiOperation::DeleteExclusion;
        remove.method = "DELETE";
        remove.target = fmt::format("/API/V1/EXCLUSIONS/{}?$idType=uuid", call.uuid);
        remove.arguments = {{"EXCLUSION", call.uuid}, {"query", "?$idType=uuid"}};
        remove.audit = BridgeAudit{ah::DatabaseObjectType::Exclusion, ah::ActionHistoryOperation::Deleted};
        return toGrpcStatus(statusOfReply(m_publicApi.call(remove, *call.caller)));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "EdrRuleExclusionsImpl::DeleteEdrRuleExclusion", connect_code::Unknown));
    }
}

ConnectStatus EdrRuleExclusionsImpl::toggleEdrRuleExclusion(const grpc::ServerContext& context, const std::string& uuid,
                                                            bool enabled) const
{
    try
    {
        const CallerAndUuid call = authenticateWithUuid(context, PublicApiOperation::EditExclusion, true, uuid);
        if (!call.caller)
            return call.status;
        v2::EdrRuleExclusion current;
        if (const ConnectStatus read = readExclusion(call.uuid, *call.caller, current); !read.ok())
            return read;
        current.set_enabled(enabled);
        const BridgeReply reply = m_publicApi.call(
            patchRequest(call.uuid, buildExclusionBody(current),
                         enabled ? ah::ActionHistoryOperation::Enabled : ah::ActionHistoryOperation::Disabled),
            *call.caller);
        if (!succeeded(reply))
            return statusOfReply(reply);
        return {};
    }
    catch (const std::exception& e)
    {
        return failed(e, "EdrRuleExclusionsImpl::ToggleEdrRuleExclusion", connect_code::Unknown);
    }
}

grpc::Status EdrRuleExclusionsImpl::EnableEdrRuleExclusion(grpc::ServerContext* context,
                                                           const v2::EnableEdrRuleExclusionRequest* request,
                                                           v2::EnableEdrRuleExclusionResponse*)
{
    return toGrpcStatus(toggleEdrRuleExclusion(*context, request->exclusion_uuid(), true));
}

grpc::Status EdrRuleExclusionsImpl::DisableEdrRuleExclusion(grpc::ServerContext* context,
                                                            const v2::DisableEdrRuleExclusionRequest* request,
                                                            v2::DisableEdrRuleExclusionResponse*)
{
    return toGrpcStatus(toggleEdrRuleExclusion(*context, request->exclusion_uuid(), false));
}

grpc::Status
EdrRuleExclusionsImpl::UpdateEdrRuleExclusionDefinition(grpc::ServerContext* context,
                                                        const v2::UpdateEdrRuleExclusionDefinitionRequest* request,
                                                        v2::UpdateEdrRuleExclusionDefinitionResponse* response)
{
    try
    {
        const CallerAndUuid call =
            authenticateWithUuid(*context, PublicApiOperation::EditExclusion, true, request->exclusion_uuid());
        if (!call.caller)
            return toGrpcStatus(call.status);
        v2::EdrRuleExclusion current;
        if (const ConnectStatus read = readExclusion(call.uuid, *call.caller, current); !read.ok())
            return toGrpcStatus(read);
        current.set_xml_definition(request->xml_definition());
        const BridgeReply reply = m_publicApi.call(
            patchRequest(call.uuid, buildExclusionBody(current), ah::ActionHistoryOperation::Modified), *call.caller);
        if (!succeeded(reply))
            return toGrpcStatus(statusOfReply(reply));
        const std::shared_ptr<da::IConsoleExclusionsData> data = m_data();
        if (!readExclusionReply(*data, reply.body, *response->mutable_exclusion()))
            return toGrpcStatus(
                {connect_code::Internal, "exclusion updated, but failed read details of the exclusion"});
        return grpc::Status::OK;
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(
            failed(e, "EdrRuleExclusionsImpl::UpdateEdrRuleExclusionDefinition", connect_code::Unknown));
    }
}

grpc::Status EdrRuleExclusionsImpl::ListEdrRuleExclusions(grpc::ServerContext* context,
                                                          const v2::ListEdrRuleExclusionsRequest* request,
                                                          v2::ListEdrRuleExclusionsResponse* response)
{
    std::uint32_t pageSize = 0;
    std::int64_t lastId = 0;
    std::optional<ConnectCaller> caller;
    try
    {
        ListStart start =
            startList(*context, PublicApiOperation::GetExclusions, request->page_size(), request->page_token(), true);
        if (!start.caller)
            return toGrpcStatus(start.status);
        caller = std::move(start.caller);
        pageSize = start.pageSize;
        lastId = start.lastId;
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "EdrRuleExclusionsImpl::ListEdrRuleExclusions", connect_code::Unknown));
    }
    try
    {
        BridgeRequest list;
        list.operation = PublicApiOperation::GetExclusions;
        list.method = "GET";
        const std::string query =
            fmt::format("?$select=*&$filter=(id gt {})&$orderBy=id asc&$top={}&$count=1", lastId, pageSize);
        list.target = "/API/V1/EXCLUSIONS" + query;
        list.arguments = {{"query", query}};
        list.body = "{}";
        const BridgeReply reply = m_publicApi.call(list, *caller);
        if (!succeeded(reply))
            return toGrpcStatus(statusOfReply(reply));
        const utils::JsonValuePtr document = utils::JsonValue::parseTextShared(reply.body, true);
        const std::vector<utils::JsonValuePtr>& rows = utils::JsonObject::get(document, "value")->asArray().elements();
        // The handler honours "$top"; rows past the page size are not this page's.
        const std::size_t count = std::min<std::size_t>(rows.size(), pageSize);
        std::int64_t lastRowId = lastId;
        for (std::size_t index = 0; index < count; ++index)
        {
            lastRowId = utils::JsonObject::get(rows[index], "id")->asInt();
            const std::string uuid = utils::JsonObject::get(rows[index], "uuid")->asString();
            v2::EdrRuleExclusion exclusion;
            // The list row lacks the definition, the rule UUIDs and the author: the exclusion's own reply
            // has them. One that went away since the list was read is left out; any other failed read ends
            // the page, which the caller asks for again: a page token past an exclusion that was not handed
            // out would hide it from the caller for good.
            const ConnectStatus read = readExclusion(uuid, *caller, exclusion);
            if (read.ok())
                *response->add_exclusions() = std::move(exclusion);
            else if (read.code != connect_code::NotFound)
            {
                response->Clear();
                return toGrpcStatus(read);
            }
        }
        if (count == pageSize)
            response->set_next_page_token(makePageToken(pageSize, lastRowId));
        if (request->include_total_size())
            response->set_total_size(static_cast<std::uint32_t>(utils::JsonObject::get(document, "count")->asInt()));
        return toGrpcStatus(replyStatus(reply.status));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(failed(e, "EdrRuleExclusionsImpl::ListEdrRuleExclusions page", connect_code::Internal));
    }
}

}  // namespace vq::server::connect_integration::internal
