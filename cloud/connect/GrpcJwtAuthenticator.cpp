/*
 * Decides whether a gRPC call may proceed by passing its authorization metadata to the gate that
 * REST requests use, then translating the gate's answer into a connect status. An accepted call
 * yields a caller that carries the token the gate returned; a refused one yields no caller and a
 * code with a message. Standard exceptions from the gate are turned into refusals as well, so they
 * do not reach the gRPC layer.
 */
#include "cloud/connect/GrpcJwtAuthenticator.h"

#include <exception>
#include <string>
#include <utility>

#include <boost/algorithm/string/predicate.hpp>

#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"

namespace vq::server::connect_integration
{

namespace
{

// The empty caller is what marks the outcome as a refusal, so it is set together with the status
// in one place.
AuthenticationOutcome refusedCall(int code, std::string message)
{
    return {std::nullopt, ConnectStatus{code, std::move(message)}};
}

}  // namespace

GrpcJwtAuthenticator::GrpcJwtAuthenticator(IReporting& reporting, std::shared_ptr<IHeaderAuthenticator> gate)
    : m_reporting(reporting), m_gate(std::move(gate))
{
}

AuthenticationOutcome GrpcJwtAuthenticator::authenticate(const ClientMetadata& metadata,
                                                         std::span<const taliso::AccessRight> rights) const
{
    // The first value counts when a name is sent several times.
    const auto authorization = metadata.find("authorization");
    // Without the header the gate is not asked at all, and so no session or throttling check takes
    // place.
    if (authorization == metadata.end())
        return refusedCall(connect_code::Unauthenticated, "Authorization token is missing");
    const auto tokenUpdate = metadata.find("x-token-update");
    // Letter case is ignored, so "Skip" works too. An absent header or any other value leaves the
    // token update on.
    const bool skipUpdate = tokenUpdate != metadata.end() && boost::algorithm::iequals(tokenUpdate->second, "skip");
    try
    {
        IHeaderAuthenticator::Outcome outcome = m_gate->authenticateHeader(authorization->second, !skipUpdate, rights);
        switch (outcome.result)
        {
        case IHeaderAuthenticator::Result::Ok:
            // The token is moved out of the outcome, which is not used afterwards; the status
            // keeps its default value.
            return {ConnectCaller{std::move(outcome.token)}, {}};
        case IHeaderAuthenticator::Result::Unauthorized:
            return refusedCall(connect_code::Unauthenticated, "Invalid credentials");
        case IHeaderAuthenticator::Result::Forbidden:
            return refusedCall(connect_code::PermissionDenied, "Permission denied");
        // Throttling becomes Unavailable, a code that clients commonly treat as worth a retry,
        // unlike the two refusals above.
        case IHeaderAuthenticator::Result::Throttled:
            return refusedCall(connect_code::Unavailable, "To many requests");
        case IHeaderAuthenticator::Result::Error:
            return refusedCall(connect_code::Internal, "authenticationProvider internal error");
        // Reached when the gate gives a number outside the enum; the call is refused, so a result
        // added later admits nobody until it has its own case.
        default:
            return refusedCall(connect_code::Unauthenticated, "Failed to find JWT token which can be parsed");
        }
    }
    catch (const IHeaderAuthenticator::AuthenticationError& e)
    {
        // Both gate exceptions derive from std::runtime_error, so their handlers must stay ahead
        // of the std::exception one, which would turn them into Internal. Their text goes to the
        // caller.
        return refusedCall(connect_code::Unauthenticated, e.what());
    }
    catch (const IHeaderAuthenticator::AuthorizationError& e)
    {
        return refusedCall(connect_code::PermissionDenied, e.what());
    }
    catch (const std::exception&)
    {
        // The provider's own text stays in the log; the caller learns only that the check failed.
        utils::logCaughtException(m_reporting, "The caller of a connect call could not be checked");
        return refusedCall(connect_code::Internal, "authenticationProvider internal error");
    }
}

}  // namespace vq::server::connect_integration
