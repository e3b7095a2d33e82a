#pragma once

#include <vector>

#include "db/access/ConsoleSyncRecords.h"
#include "db/access/IncidentSummaries.h"
#include "db/access/Machine.h"
#include "db/access/NetworkAdapter.h"
#include "db/access/Target.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// Writers of computers, the groups things are targeted at, network adapters and users. Every member is
// written in a fixed order; an absent value is null.

utils::ISerializer& serializeMachine(utils::ISerializer& serializer, const da::Machine& machine);
// {"macaddress", "ipv4Addresses": [{"address", "subnetMask"}...], "ipv6Addresses": [{"address"}...]}
utils::ISerializer& serializeNetworkAdapter(utils::ISerializer& serializer, const da::NetworkAdapter& adapter);
utils::ISerializer& serializeIncidentComputer(utils::ISerializer& serializer, const da::IncidentComputer& computer);
// {"id", "parentId", "uuid", "name", "fqdn", "isTreeGroup", "status"}
utils::ISerializer& serializeTarget(utils::ISerializer& serializer, const da::Target& target);
// The array a "targets" member holds.
utils::ISerializer& serializeTargets(utils::ISerializer& serializer, const std::vector<da::Target>& targets);
utils::ISerializer& serializeUserInfo(utils::ISerializer& serializer, const da::ExtendedUserInfo& user);

}  // namespace web
