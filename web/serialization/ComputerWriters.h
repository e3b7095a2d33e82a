#pragma once

#include <vector>

#include "db/access/ConsoleSyncRecords.h"
#include "db/access/IncidentSummaries.h"
#include "db/access/Machine.h"
#include "db/access/NetworkAdapter.h"
#include "db/access/Target.h"

class ISerializer;

namespace web
{

// Writers of computers, the groups things are targeted at, network adapters and users. Every member is
// written in a fixed order; an absent value is null.

ISerializer& serializeMachine(ISerializer& serializer, const da::Machine& machine);
// {"macaddress", "ipv4Addresses": [{"address", "subnetMask"}...], "ipv6Addresses": [{"address"}...]}
ISerializer& serializeNetworkAdapter(ISerializer& serializer, const da::NetworkAdapter& adapter);
ISerializer& serializeIncidentComputer(ISerializer& serializer, const da::IncidentComputer& computer);
// {"id", "parentId", "uuid", "name", "fqdn", "isTreeGroup", "status"}
ISerializer& serializeTarget(ISerializer& serializer, const da::Target& target);
// The array a "targets" member holds.
ISerializer& serializeTargets(ISerializer& serializer, const std::vector<da::Target>& targets);
ISerializer& serializeUserInfo(ISerializer& serializer, const da::ExtendedUserInfo& user);

}  // namespace web
