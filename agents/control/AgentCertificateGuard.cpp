/*
 * Decides whether an agent's request may speak for the computer it names. admits asks refusal for
 * a reason, where an empty text means admitted; any other text goes to a rate-limited log line and
 * the request is turned down. refusal looks at the certificate first, then at the name sent with
 * the request, then at the name the server has stored for the UUID, and the later checks rely on
 * the earlier ones having passed.
 */
#include "agents/control/AgentCertificateGuard.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "agents/control/MachineKeyArgument.h"
#include "common/identifiers/MachineKey.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/utils/TextEscaping.h"
#include "db/groups/IGroupsManager.h"
#include "web/http/HttpRequest.h"

namespace control_channel
{

namespace
{

constexpr const char* kMachineParameter = "MACHINE";
// How much of a computer text or a certificate name one log line shows.
constexpr std::size_t kNameLogBytes = 256;
constexpr std::chrono::minutes kRefusalReportInterval(1);

// The server's own comparison of computer names (MachineKey without UUIDs: case folded).
bool namesComputer(const std::vector<std::string>& names, const std::u16string& computer)
{
    // Both sides get the same nil UUID, so the comparison rests on the names alone: a certificate
    // for "PC1" matches a request for "pc1".
    const utils::MachineKey wanted(computer, boost::uuids::uuid{});
    return std::any_of(names.begin(), names.end(), [&wanted](const std::string& name) {
        return utils::MachineKey(utils::toWideReplacing(name), boost::uuids::uuid{}) == wanted;
    });
}

// The limit holds for each name by itself, not for the whole list. Names "a" and "b" give "a, b".
std::string joinedForLog(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
    {
        if (!text.empty())
            text += ", ";
        text += utils::escapeForLog(name, kNameLogBytes);
    }
    return text;
}

}  // namespace

AgentCertificateGuard::AgentCertificateGuard(IReporting& reporting, groups::IGroupsManager& groups,
                                             utils::ITimeSource& time)
    : m_reporting(reporting), m_groups(groups), m_refusals(time, kRefusalReportInterval)
{
}

bool AgentCertificateGuard::admits(const web::HttpRequest& request, const web::RequestPeer& peer)
{
    const std::string reason = refusal(request, peer.certificateNames);
    if (reason.empty())
        return true;
    logRefusal(request, peer, reason);
    return false;
}

std::string AgentCertificateGuard::refusal(const web::HttpRequest& request, const std::vector<std::string>& names) const
{
    if (names.empty())
        return "no verified client certificate names a computer";
    std::string text;
    // Without the parameter there is no computer to check. The test above has already required a
    // certificate with a name, so the request is admitted.
    if (!request.getParameter(text, kMachineParameter))
        return {};
    utils::MachineKey key;
    if (!getMachineKey(request, key))
        return "the request names no readable computer";
    // A request by UUID alone skips this test and is judged by the stored name below.
    if (!key.name.empty() && !namesComputer(names, key.name))
        return "the certificate is not issued for that computer";
    if (key.uuid.is_nil())
        return {};
    const groups::INodePtr known = m_groups.findByUuid(key.uuid);
    if (!known)
    {
        // A computer seen for the first time is registered under the name the certificate vouched for.
        return key.name.empty() ? "an unknown computer UUID without a name" : std::string();
    }
    if (known->isGroup())
        return "the UUID is a group's";
    const std::u16string storedName = known->getKey().name;
    // A computer known by UUID alone takes the name of its first request that names one.
    if (storedName.empty())
        return key.name.empty() ? "a computer UUID that no name was vouched for yet" : std::string();
    // Catches a vouched name sent beside another computer's UUID: with a certificate for "pc1", a
    // request for "pc1" carrying the UUID stored for "pc2" passes the name test above and is
    // refused here.
    if (!namesComputer(names, storedName))
        return fmt::format("the UUID is the computer \"{}\"'s",
                           utils::escapeForLog(utils::toUtf8(storedName), kNameLogBytes));
    return {};
}

void AgentCertificateGuard::logRefusal(const web::HttpRequest& request, const web::RequestPeer& peer,
                                       const std::string& reason)
{
    std::uint64_t suppressed = 0;
    // The level is tested first, so that a line nobody would see does not use up the limiter's
    // turn.
    if (!m_reporting.passes(Error) || !m_refusals.allow(suppressed))
        return;
    std::string computer;
    request.getParameter(computer, kMachineParameter);
    m_reporting.error(
        "Agent request from {} refused (403) for computer \"{}\": {}; the certificate names \"{}\" ({} more "
        "refused since the last report)",
        peer.address, utils::escapeForLog(computer, kNameLogBytes), reason, joinedForLog(peer.certificateNames),
        suppressed);
}

}  // namespace control_channel
