#pragma once

#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "cloud/connect/ConnectCaller.h"
#include "cloud/connect/ConnectStatus.h"
#include "common/vocabulary/rights/AccessRight.h"

namespace vq::server::connect_integration
{

// The client metadata of one call, names in lower case as gRPC delivers them; the views point into the
// call's server context and live as long as the call.
using ClientMetadata = std::multimap<std::string_view, std::string_view>;

// Either the caller, or the status that refuses the call.
struct AuthenticationOutcome
{
    std::optional<ConnectCaller> caller;
    ConnectStatus status;
};

// Decides who a connect call runs for before a service does any work. One instance serves every service
// and every gRPC thread at once; implementations keep no per-call state.
class IGrpcAuthenticator
{
public:
    virtual ~IGrpcAuthenticator() = default;
    // The rights are those the public API route of the same operation requires of its callers.
    virtual AuthenticationOutcome authenticate(const ClientMetadata& metadata,
                                               std::span<const taliso::AccessRight> rights) const = 0;
};

}  // namespace vq::server::connect_integration
