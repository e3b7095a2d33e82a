#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/connect/IGrpcAuthenticator.h"
#include "cloud/connect/IPublicApiBridge.h"

class IReporting;
namespace grpc
{
class ServerContext;
}
namespace utils
{
class ConfigurationManager;
}

namespace vq::server::connect_integration::internal
{

// What every connect service holds and does the same way: the shared collaborators, none of them owned,
// and the check of a call's caller. A service that reads the database takes the data areas it calls itself.
// A service object keeps no per-call state, so one serves any number of calls at once.
class CommonServiceImpl
{
public:
    CommonServiceImpl(IReporting& reporting, const IGrpcAuthenticator& authenticator, const IPublicApiBridge& publicApi,
                      const utils::ConfigurationManager& configuration);

protected:
    // The caller of the call, checked with the rights of the public route of the operation. A change
    // needs a caller who names a user, for the records that name who made it: a caller admitted without
    // a check gets UNAUTHENTICATED there.
    AuthenticationOutcome authenticate(const grpc::ServerContext& context, PublicApiOperation operation,
                                       bool needsUser) const;

    // The largest page a list call hands out: ServerKorvanConnectGrpc.MaximumBatchSize, 1000 by default.
    std::uint32_t maximumBatchSize() const;

    // Where a list call resumes: lastId becomes the last id of the request's page token, and stays as it is
    // without a token. False, with the refusal logged, for a token checkPageToken refuses or, with
    // thirtyTwoBitIds, one whose id does not fit 32 bits: the call answers inconsistentPageToken().
    bool resumePoint(std::string_view pageToken, std::uint32_t pageSize, std::int64_t& lastId,
                     bool thirtyTwoBitIds = false) const;
    static ConnectStatus inconsistentPageToken();

    // Where a list call starts: its checked caller, its page size (the request's, within the batch limit) and the
    // id its page resumes after. Without a caller, status says why the call may not start: the caller's refusal
    // or inconsistentPageToken().
    struct ListStart
    {
        std::optional<ConnectCaller> caller;
        ConnectStatus status;
        std::uint32_t pageSize = 0;
        std::int64_t lastId = 0;
    };
    ListStart startList(const grpc::ServerContext& context, PublicApiOperation operation,
                        std::uint32_t requestedPageSize, std::string_view pageToken,
                        bool thirtyTwoBitIds = false) const;

    // A handler's answer as the caller sees it: a refusal the handler raised as the REST route answers it
    // ("Sub service failure with status: ... and code: ..."), a reply by its status.
    static ConnectStatus statusOfReply(const BridgeReply& reply);

    // A call that threw: the exception logged under what, the caller told only of an internal error.
    ConnectStatus internalError(const std::exception& e, const char* what) const;
    // The same for a call that may have half made its response: the response is emptied first.
    template <typename Response>
    ConnectStatus internalError(const std::exception& e, const char* what, Response& response) const
    {
        response.Clear();
        return internalError(e, what);
    }

    // Whether the computer of a request's device UUID (its id as the data access finds it, nothing when no
    // computer has that UUID) is one the caller may read. A computer outside the caller's groups is answered as
    // unknownDevice(), exactly as a UUID that names no computer: no caller learns what exists outside them.
    bool isReadableComputer(const ConnectCaller& caller, const std::optional<std::int32_t>& computerId) const;
    static ConnectStatus unknownDevice();

    // The canonical text of a UUID the request names; nothing when the text is no UUID.
    static std::optional<std::string> canonicalUuid(std::string_view text);

    IReporting& m_reporting;
    const IGrpcAuthenticator& m_authenticator;
    const IPublicApiBridge& m_publicApi;
    const utils::ConfigurationManager& m_configuration;
};

}  // namespace vq::server::connect_integration::internal
