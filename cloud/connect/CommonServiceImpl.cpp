/*
 * Holds the steps that calls of the connect services have in common: authenticating the caller,
 * bounding and resuming a paged list, and turning failures into statuses. A list call goes through
 * startList, which runs authenticate, then fixes the page size and then checks the page token. The
 * object keeps references to its collaborators, so they must outlive it.
 */
#include "cloud/connect/CommonServiceImpl.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include <grpcpp/server_context.h>

#include "cloud/connect/ConnectPaging.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"

namespace vq::server::connect_integration::internal
{

CommonServiceImpl::CommonServiceImpl(IReporting& reporting, const IGrpcAuthenticator& authenticator,
                                     const IPublicApiBridge& publicApi,
                                     const utils::ConfigurationManager& configuration)
    : m_reporting(reporting), m_authenticator(authenticator), m_publicApi(publicApi), m_configuration(configuration)
{
}

// Looks up the rights the operation requires and lets the authenticator judge them against the
// call's metadata. With needsUser, an accepted caller that names no user is turned away as well; a
// failed authentication keeps its own status.
AuthenticationOutcome CommonServiceImpl::authenticate(const grpc::ServerContext& context, PublicApiOperation operation,
                                                      bool needsUser) const
{
    ClientMetadata metadata;
    // gRPC's string references need not end in a zero, so the length is passed along with the
    // pointer.
    for (const auto& [name, value] : context.client_metadata())
        metadata.emplace(std::string_view(name.data(), name.size()), std::string_view(value.data(), value.size()));
    const std::vector<taliso::AccessRight> rights = m_publicApi.requiredRights(operation);
    AuthenticationOutcome outcome = m_authenticator.authenticate(metadata, rights);
    if (outcome.caller && needsUser && !outcome.caller->namesUser())
        return {std::nullopt, ConnectStatus{connect_code::Unauthenticated, "This call needs a user's token"}};
    return outcome;
}

// Zero or a negative setting means the default: -5 gives 1000, while 5000000 is cut to 1000000.
// The result therefore always fits the unsigned 32-bit type.
std::uint32_t CommonServiceImpl::maximumBatchSize() const
{
    constexpr std::int64_t kDefault = 1000;
    const std::int64_t configured =
        m_configuration.getSectionInt("ServerKorvanConnectGrpc", "MaximumBatchSize", kDefault);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(configured <= 0 ? kDefault : configured, 1, 1000000));
}

// An empty token asks for the first page and leaves lastId as the caller set it. With
// thirtyTwoBitIds a token for id 3000000000 is refused, because it exceeds 2147483647 and would
// not survive narrowing.
bool CommonServiceImpl::resumePoint(std::string_view pageToken, std::uint32_t pageSize, std::int64_t& lastId,
                                    bool thirtyTwoBitIds) const
{
    if (pageToken.empty())
        return true;
    const std::optional<std::int64_t> last = checkPageToken(pageToken, pageSize);
    if (!last || (thirtyTwoBitIds && (*last < INT32_MIN || *last > INT32_MAX)))
    {
        m_reporting.info("Dropping request: Page token is not consistent");
        return false;
    }
    lastId = *last;
    return true;
}

ConnectStatus CommonServiceImpl::inconsistentPageToken()
{
    return {connect_code::InvalidArgument, "Inconsistent token"};
}

// The caller is filled in only when every check has passed; otherwise status says why, so test
// caller before using the rest.
CommonServiceImpl::ListStart CommonServiceImpl::startList(const grpc::ServerContext& context,
                                                          PublicApiOperation operation, std::uint32_t requestedPageSize,
                                                          std::string_view pageToken, bool thirtyTwoBitIds) const
{
    ListStart start;
    AuthenticationOutcome outcome = authenticate(context, operation, false);
    if (!outcome.caller)
    {
        start.status = std::move(outcome.status);
        return start;
    }
    // Bounded by the batch limit: one call never makes the server read an unbounded page.
    start.pageSize = clampPageSize(requestedPageSize, maximumBatchSize());
    // The token is checked against the bounded page size, not the requested one, so this has to
    // follow the clamping.
    if (!resumePoint(pageToken, start.pageSize, start.lastId, thirtyTwoBitIds))
    {
        start.status = inconsistentPageToken();
        return start;
    }
    start.caller = std::move(outcome.caller);
    return start;
}

// The exception's details go to the log only; the client sees a general message.
ConnectStatus CommonServiceImpl::internalError(const std::exception& e, const char* what) const
{
    m_reporting.logWithException(Error, e, "{}", what);
    return {connect_code::Internal, "Internal error"};
}

ConnectStatus CommonServiceImpl::statusOfReply(const BridgeReply& reply)
{
    // A refusal takes precedence over the reply's own status.
    if (reply.refusal)
        return makeSubServiceFailureStatus(reply.refusal->httpStatus, reply.refusal->messageCode);
    return replyStatus(reply.status);
}

// Without an id the answer is false and the bridge is not asked. The list also contains group ids,
// so the id passed in must be known to be a computer's.
bool CommonServiceImpl::isReadableComputer(const ConnectCaller& caller,
                                           const std::optional<std::int32_t>& computerId) const
{
    if (!computerId)
        return false;
    // The accessible ids hold the readable computers beside their groups.
    const std::vector<std::int32_t> readable = m_publicApi.accessibleGroupIds(caller);
    return std::find(readable.begin(), readable.end(), *computerId) != readable.end();
}

ConnectStatus CommonServiceImpl::unknownDevice()
{
    return {connect_code::NotFound, "Device with provided uuid not found"};
}

// Text that does not parse gives an empty result; otherwise different spellings of one uuid come
// out the same and can be compared as strings.
std::optional<std::string> CommonServiceImpl::canonicalUuid(std::string_view text)
{
    const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(text, false);
    if (!uuid)
        return std::nullopt;
    return utils::toUuidString(*uuid);
}

}  // namespace vq::server::connect_integration::internal
