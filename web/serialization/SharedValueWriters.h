#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/access/LocalizedName.h"
#include "db/access/WebhookRecords.h"

class ISerializer;

namespace web
{

// {"name": ..., "localizedName": ... or null}
ISerializer& serializeLocalizedName(ISerializer& serializer, const da::LocalizedName& name);

// The names in order with the separator between them; the domain writers join tags with "&#1;".
std::string joinLocalizedNames(const std::vector<da::LocalizedName>& names, std::string_view separator);

// A webhook receiver for the web console: each "host:port" address is written as the host and the port
// number. The port is the text after the last ':' (so an IPv6 host keeps its colons); an address without
// one is written with a null port. std::invalid_argument or std::out_of_range when a stored port is not
// a number. "unavailableSince" is there only while the receiver is failing.
ISerializer& serializeWebhooksReceiver(ISerializer& serializer, const da::WebhooksReceiverDbRecord& receiver);

// The document the settings page compares: {"serverInfo": {"FilterOutDatabaseEvents": n,
// "serverVersionInfo": "a.b.c.d"}}, written with line breaks.
std::string makeServerInfoJson(std::uint32_t filterOutDatabaseEvents);

ISerializer& writeIntValue(ISerializer& serializer, std::int32_t value);

}  // namespace web
