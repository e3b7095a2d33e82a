#include "cloud/connect/ModulesImpl.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cloud/connect/ConnectPaging.h"
#include "cloud/connect/ExecutableConversions.h"
#include "cloud/connect/GrpcStatusConversion.h"
#include "cloud/connect/NumericIdUuid.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/UuidText.h"
#include "db/access/IModuleInformationData.h"

namespace vq::server::connect_integration::internal
{

namespace
{

namespace am1 = korvan::quillet::application_management::v1;

constexpr const char* kModuleNotFound = "Module not found";

BridgeRequest moduleChange(bool block, std::string module, const char* idType)
{
    BridgeRequest request;
    request.operation = block ? PublicApiOperation::BlockExecutable : PublicApiOperation::UnblockExecutable;
    request.method = "POST";
    request.arguments = {{"MODULE", std::move(module)}, {"QUERY", fmt::format("?$idType={}", idType)}};
    request.body = "{}";
    request.audit = BridgeAudit{ah::DatabaseObjectType::Executable,
                                block ? ah::ActionHistoryOperation::Banned : ah::ActionHistoryOperation::Unbanned};
    return request;
}

constexpr std::size_t kSha1Digits = 40;
constexpr std::size_t kSha256Digits = 64;

// Whether the text is a digest of exactly that many hexadecimal digits.
bool isHexDigest(std::string_view text, std::size_t digits)
{
    return text.size() == digits &&
           std::all_of(text.begin(), text.end(), [](char c) { return utils::findHexDigitValue(c) >= 0; });
}

// The module id an executable UUID carries; nothing for a text that is no UUID.
std::optional<std::int64_t> moduleIdOf(const std::string& uuid)
{
    const std::optional<boost::uuids::uuid> parsed = utils::tryParseUuid(uuid, true);
    if (!parsed)
        return std::nullopt;
    return uuidToId(*parsed);
}

}  // namespace

ConnectStatus ModulesImpl::changeById(const grpc::ServerContext& context, const std::string& uuid, bool block) const
{
    const PublicApiOperation operation =
        block ? PublicApiOperation::BlockExecutable : PublicApiOperation::UnblockExecutable;
    const AuthenticationOutcome caller = authenticate(context, operation, true);
    if (!caller.caller)
        return caller.status;
    const std::optional<std::int64_t> moduleId = moduleIdOf(uuid);
    if (!moduleId)
        return {connect_code::InvalidArgument, "Invalid executable UUID"};
    const std::shared_ptr<da::IModuleInformationData> modules = m_data();
    if (!modules->getModuleHash(*moduleId))
        return {connect_code::NotFound, kModuleNotFound};
    return statusOfReply(
        m_publicApi.call(moduleChange(block, fmt::format("{}", *moduleId), "moduleId"), *caller.caller));
}

ConnectStatus ModulesImpl::changeByHash(const grpc::ServerContext& context, const std::string& sha1,
                                        const std::string& sha256, bool block) const
{
    const PublicApiOperation operation =
        block ? PublicApiOperation::BlockExecutable : PublicApiOperation::UnblockExecutable;
    const AuthenticationOutcome caller = authenticate(context, operation, true);
    if (!caller.caller)
        return caller.status;
    // Each hash field holds a digest of its own kind only. A SHA-256 in the SHA-1 field would be looked up as
    // the SHA-256 it is and handed on as a SHA-1; a malformed one is the caller's mistake, not an internal
    // error, and a well-formed SHA-256 cannot be acted on yet.
    if (!sha256.empty())
    {
        if (!isHexDigest(sha256, kSha256Digits))
            return {connect_code::InvalidArgument, "hash value must be valid sha-256"};
        return {connect_code::Unimplemented, "blocking by sha-256 is not supported yet."};
    }
    if (sha1.empty())
        return {connect_code::InvalidArgument, "hash value must be provided"};
    if (!isHexDigest(sha1, kSha1Digits))
        return {connect_code::InvalidArgument, "hash value must be valid sha-1"};
    const utils::UniqueModuleIdentifier identifier = utils::UniqueModuleIdentifier::fromHexString(sha1);
    const std::shared_ptr<da::IModuleInformationData> modules = m_data();
    if (!modules->getModuleIdByHash(identifier))
        return {connect_code::NotFound, kModuleNotFound};
    return statusOfReply(m_publicApi.call(moduleChange(block, sha1, "sha1"), *caller.caller));
}

grpc::Status ModulesImpl::BlockExecutable(grpc::ServerContext* context, const am1::BlockExecutableRequest* request,
                                          am1::BlockExecutableResponse*)
{
    try
    {
        return toGrpcStatus(changeById(*context, request->executable_uuid(), true));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Block Module internal error"));
    }
}

grpc::Status ModulesImpl::UnblockExecutable(grpc::ServerContext* context, const am1::UnblockExecutableRequest* request,
                                            am1::UnblockExecutableResponse*)
{
    try
    {
        return toGrpcStatus(changeById(*context, request->executable_uuid(), false));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC Block/Unblock Module internal error"));
    }
}

grpc::Status ModulesImpl::BlockExecutableByHash(grpc::ServerContext* context,
                                                const am1::BlockExecutableByHashRequest* request,
                                                am1::BlockExecutableByHashResponse*)
{
    try
    {
        return toGrpcStatus(changeByHash(*context, request->hash_sha1(), request->hash_sha2_256(), true));
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Error, e, "GRPC Block Module by hash internal error");
        return toGrpcStatus(makeInternalErrorStatus(e.what()));
    }
}

grpc::Status ModulesImpl::UnblockExecutableByHash(grpc::ServerContext* context,
                                                  const am1::UnblockExecutableByHashRequest* request,
                                                  am1::UnblockExecutableByHashResponse*)
{
    try
    {
        return toGrpcStatus(changeByHash(*context, request->hash_sha1(), request->hash_sha2_256(), false));
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Error, e, "GRPC Block Module by hash internal error");
        return toGrpcStatus(makeInternalErrorStatus(e.what()));
    }
}

grpc::Status ModulesImpl::GetExecutable(grpc::ServerContext* context, const am1::GetExecutableRequest* request,
                                        am1::GetExecutableResponse* response)
{
    try
    {
        const AuthenticationOutcome caller = authenticate(*context, PublicApiOperation::GetModule, false);
        if (!caller.caller)
            return toGrpcStatus(caller.status);
        const std::optional<std::int64_t> moduleId = moduleIdOf(request->executable_uuid());
        if (!moduleId)
            return toGrpcStatus({connect_code::InvalidArgument, "Invalid executable UUID"});
        BridgeRequest read;
        read.operation = PublicApiOperation::GetModule;
        read.method = "GET";
        read.target = fmt::format("/FRONTEND/MODULE/{}?$select=*", *moduleId);
        read.arguments = {{"MODULES", fmt::format("{}", *moduleId)}, {"QUERY", "?$select=*"}};
        const BridgeReply reply = m_publicApi.call(read, *caller.caller);
        if (!reply.refusal && reply.status == 200)
            *response->mutable_executable() = makeExecutable(utils::JsonValue::parseTextShared(reply.body, true));
        return toGrpcStatus(statusOfReply(reply));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC GetExecutable internal error", *response));
    }
}

grpc::Status ModulesImpl::ListExecutables(grpc::ServerContext* context, const am1::ListExecutablesRequest* request,
                                          am1::ListExecutablesResponse* response)
{
    try
    {
        const ListStart start =
            startList(*context, PublicApiOperation::GetModules, request->page_size(), request->page_token());
        if (!start.caller)
            return toGrpcStatus(start.status);
        const std::string query =
            fmt::format("?$select=*&$filter=(id gt {})&$orderBy=id asc&$top={}", start.lastId, start.pageSize);
        BridgeRequest list;
        list.operation = PublicApiOperation::GetModules;
        list.method = "GET";
        list.target = "/API/V1/EXECUTABLES" + query;
        list.arguments = {{"QUERY", query}};
        const BridgeReply reply = m_publicApi.call(list, *start.caller);
        if (!reply.refusal && reply.status == 200)
        {
            fillExecutablesFromJson(*response, utils::JsonValue::parseTextShared(reply.body, true));
            if (static_cast<std::uint32_t>(response->executables_size()) == start.pageSize)
            {
                const std::string& last = response->executables(response->executables_size() - 1).uuid();
                response->set_next_page_token(makePageToken(start.pageSize, uuidToId(utils::parseUuid(last))));
            }
        }
        return toGrpcStatus(statusOfReply(reply));
    }
    catch (const std::exception& e)
    {
        return toGrpcStatus(internalError(e, "GRPC ListExecutables internal error", *response));
    }
}

}  // namespace vq::server::connect_integration::internal
