/*
 * Writes computers, network adapters, targets and users as JSON objects into the caller's
 * serializer and returns that same serializer, so calls can be nested or chained. The functions
 * hold no state and check nothing; values go out as the records hold them. Apart from
 * serializeTargets, which writes an array around serializeTarget, each writes exactly one object.
 * A caller that places it in an array calls nextElement first, and one that places it in a member
 * writes the name first.
 */
#include "web/serialization/ComputerWriters.h"

#include "common/serialization/ISerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/system/OsFamily.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

// The full record of one computer. Times go through writeDateTime and yes-or-no values mostly
// through writeBool, while the OS family, the architecture and the status are sent as bare numbers
// that the reader has to map.
utils::ISerializer& serializeMachine(utils::ISerializer& serializer, const da::Machine& machine)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(machine.id);
    serializer.writeName("name");
    serializer.writeString(machine.name);
    serializer.writeName("lastEvents");
    serializer.writeDateTime(machine.lastEvents);
    serializer.writeName("agentVersion");
    serializer.writeString(machine.agentVersion);
    serializer.writeName("removed");
    writeBool(serializer, machine.removed);
    serializer.writeName("lastConnected");
    serializer.writeDateTime(machine.lastConnected);
    serializer.writeName("lastStatusCheck");
    serializer.writeDateTime(machine.lastStatusCheck);
    serializer.writeName("endpoint");
    writeBool(serializer, machine.endpoint);
    serializer.writeName("osFamily");
    serializer.writeNumber(machine.osFamily);
    serializer.writeName("osArchitecture");
    serializer.writeNumber(machine.osArchitecture);
    serializer.writeName("osVersion");
    serializer.writeString(machine.osVersion);
    serializer.writeName("groupName");
    serializer.writeString(machine.groupName);
    // Writes its own name, unlike the pairs of writeName and a value around it. A computer without
    // a uuid keeps the member, with null as its value.
    utils::writeOptionalUuid(serializer, "uuid", machine.uuid);
    serializer.writeName("eventsReceived");
    serializer.writeNumber(machine.eventsReceived);
    serializer.writeName("eventsStored");
    serializer.writeNumber(machine.eventsStored);
    serializer.writeName("endpointVersion");
    serializer.writeString(machine.endpointVersion);
    serializer.writeName("status");
    serializer.writeNumber(machine.status);
    serializer.writeName("statusScore");
    serializer.writeNumber(machine.statusScore);
    serializer.writeName("informationalAlarms");
    serializer.writeNumber(machine.informationalAlarms);
    serializer.writeName("warningAlarms");
    serializer.writeNumber(machine.warningAlarms);
    serializer.writeName("threatAlarms");
    serializer.writeNumber(machine.threatAlarms);
    serializer.writeName("fqdn");
    serializer.writeString(machine.fqdn);
    serializer.writeName("description");
    serializer.writeString(machine.description);
    serializer.writeName("fileHashType");
    serializer.writeNumber(machine.fileHashType);
    // Adds its members, names included, to the open machine object, so no writeName goes before
    // it.
    writeTagsMembers(serializer, machine.tags);
    serializer.writeName("isolated");
    // Sent as a number, not as true or false like removed or endpoint, so readers must not compare
    // it with a boolean.
    serializer.writeNumber(machine.isolated);
    serializer.writeName("osName");
    serializer.writeString(machine.osName);
    serializer.writeName("supportsNetworkIsolation");
    writeBool(serializer, machine.supportsNetworkIsolation);
    serializer.endObject();
    return serializer;
}

// Both address lists are written even when empty, as [], so a reader can loop over them without
// testing for the member.
utils::ISerializer& serializeNetworkAdapter(utils::ISerializer& serializer, const da::NetworkAdapter& adapter)
{
    serializer.beginObject();
    serializer.writeName("macaddress");
    serializer.writeString(adapter.macAddress);
    serializer.writeName("ipv4Addresses");
    serializer.beginArray();
    // An IPv4 entry carries its subnet mask beside the address, one object per pair.
    for (const auto& address : adapter.ipv4Addresses)
    {
        serializer.nextElement();
        serializer.beginObject();
        serializer.writeName("address");
        serializer.writeString(address.address);
        serializer.writeName("subnetMask");
        serializer.writeString(address.subnetMask);
        serializer.endObject();
    }
    serializer.endArray();
    serializer.writeName("ipv6Addresses");
    serializer.beginArray();
    // The record holds plain strings here, yet each is wrapped in an object with one "address"
    // member. Both lists can therefore be read the same way, and an entry could gain a member
    // without changing its type.
    for (const auto& address : adapter.ipv6Addresses)
    {
        serializer.nextElement();
        serializer.beginObject();
        serializer.writeName("address");
        serializer.writeString(address);
        serializer.endObject();
    }
    serializer.endArray();
    serializer.endObject();
    return serializer;
}

// A short form of the computer for incidents. Its member names and value kinds match those in
// serializeMachine, so a change to a shared member there usually belongs here too.
utils::ISerializer& serializeIncidentComputer(utils::ISerializer& serializer, const da::IncidentComputer& computer)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(computer.id);
    utils::writeOptionalUuid(serializer, "uuid", computer.uuid);
    serializer.writeName("name");
    serializer.writeString(computer.name);
    serializer.writeName("osFamily");
    serializer.writeNumber(computer.osFamily);
    serializer.writeName("groupName");
    serializer.writeString(computer.groupName);
    serializer.writeName("status");
    serializer.writeNumber(computer.status);
    serializer.writeName("supportsNetworkIsolation");
    writeBool(serializer, computer.supportsNetworkIsolation);
    serializer.endObject();
    return serializer;
}

// One entry of the target list, which can be a group or a computer; isTreeGroup is written as a
// boolean beside the ids so that the reader can tell which entries are tree groups.
utils::ISerializer& serializeTarget(utils::ISerializer& serializer, const da::Target& target)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(target.id);
    serializer.writeName("parentId");
    serializer.writeNumber(target.parentId);
    utils::writeOptionalUuid(serializer, "uuid", target.uuid);
    serializer.writeName("name");
    serializer.writeString(target.name);
    serializer.writeName("fqdn");
    serializer.writeString(target.fqdn);
    serializer.writeName("isTreeGroup");
    writeBool(serializer, target.isTreeGroup);
    serializer.writeName("status");
    serializer.writeNumber(target.status);
    serializer.endObject();
    return serializer;
}

// Elements keep the order of the vector, and an empty vector gives [] and not null.
utils::ISerializer& serializeTargets(utils::ISerializer& serializer, const std::vector<da::Target>& targets)
{
    serializer.beginArray();
    for (const auto& target : targets)
    {
        serializer.nextElement();
        // Writes the braces of the element itself, so the loop adds only the nextElement call.
        serializeTarget(serializer, target);
    }
    serializer.endArray();
    return serializer;
}

// The id, the ssid and the name are written from plain values; the four descriptive texts after
// them are optional and become null when absent. The object is also nested in other records, such
// as an alarm's userInfo, so a change here shows there as well.
utils::ISerializer& serializeUserInfo(utils::ISerializer& serializer, const da::ExtendedUserInfo& user)
{
    serializer.beginObject();
    serializer.writeName("userId");
    serializer.writeNumber(user.userId);
    serializer.writeName("userSsid");
    serializer.writeString(user.userSsid);
    serializer.writeName("userName");
    serializer.writeString(user.userName);
    utils::writeOptionalText(serializer, "description", user.description);
    utils::writeOptionalText(serializer, "realName", user.realName);
    utils::writeOptionalText(serializer, "jobPosition", user.jobPosition);
    utils::writeOptionalText(serializer, "orgPosition", user.orgPosition);
    serializer.endObject();
    return serializer;
}

}  // namespace web
