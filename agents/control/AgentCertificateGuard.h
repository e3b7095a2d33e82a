#pragma once

#include <string>
#include <vector>

#include "common/reporting/LogRateLimiter.h"
#include "common/utils/ITimeSource.h"
#include "web/server/IRequestGuard.h"

namespace groups
{
class IGroupsManager;
}  // namespace groups
class IReporting;
namespace utils
{
struct MachineKey;
}

namespace control_channel
{

// The agents' listener's check that a client certificate speaks only for its own computer. A
// certificate names its computer the way a server certificate names its host (cert::holderNames: its
// DNS alternative names, or its common name when it has none), and names are compared as the server
// compares computer names, ignoring case. A request's "MACHINE" parameter (read exactly as the handlers
// read it) must then name:
// - by name: a computer the certificate names;
// - by UUID as well, or by UUID alone: when the server knows the UUID, a computer whose stored name the
//   certificate names, so that a name the certificate holds cannot carry another computer's UUID; an
//   unknown UUID needs the name beside it.
// A request that names no computer (the rule differences every agent shares) needs the verified
// certificate alone. Refusals are logged at Error, at most one line a minute with the count of those
// held back in between, since any client that reaches the port can cause them.
class AgentCertificateGuard : public web::IRequestGuard
{
public:
    AgentCertificateGuard(IReporting& reporting, groups::IGroupsManager& groups, utils::ITimeSource& time);

    bool admits(const web::HttpRequest& request, const web::RequestPeer& peer) override;

private:
    // Empty when the certificate vouches for the computer; otherwise why not.
    std::string refusal(const web::HttpRequest& request, const std::vector<std::string>& names) const;
    void logRefusal(const web::HttpRequest& request, const web::RequestPeer& peer, const std::string& reason);

    IReporting& m_reporting;
    groups::IGroupsManager& m_groups;
    utils::LogRateLimiter m_refusals;
};

}  // namespace control_channel
