#pragma once

#include <memory>

#include "cloud/connect/IGrpcAuthenticator.h"
#include "cloud/connect/IHeaderAuthenticator.h"

class IReporting;

namespace vq::server::connect_integration
{

// Checks the bearer token of the "authorization" metadata through the REST requests' gate, with the
// rights of the public route that the call stands for. Never throws: every refusal is a status.
class GrpcJwtAuthenticator : public IGrpcAuthenticator
{
public:
    GrpcJwtAuthenticator(IReporting& reporting, std::shared_ptr<IHeaderAuthenticator> gate);

    AuthenticationOutcome authenticate(const ClientMetadata& metadata,
                                       std::span<const taliso::AccessRight> rights) const override;

private:
    IReporting& m_reporting;
    std::shared_ptr<IHeaderAuthenticator> m_gate;
};

// Admits every call as the one caller it holds; the connect server uses it, with a caller that names no
// user, only on a loopback listener whose settings switch the caller checks off.
class AcceptEverythingAuthenticator : public IGrpcAuthenticator
{
public:
    explicit AcceptEverythingAuthenticator(ConnectCaller caller) : m_caller(std::move(caller)) {}

    AuthenticationOutcome authenticate(const ClientMetadata&, std::span<const taliso::AccessRight>) const override
    {
        return {m_caller, {}};
    }

private:
    ConnectCaller m_caller;
};

}  // namespace vq::server::connect_integration
