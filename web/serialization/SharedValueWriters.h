#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/access/Incident.h"
#include "db/access/LocalizedName.h"
#include "db/access/RulesContentRecords.h"
#include "db/access/WebhookRecords.h"

namespace da
{
struct DailyObjects;
}  // namespace da

namespace utils
{
class ISerializer;
}

namespace web
{

// {"name": ..., "localizedName": ... or null}
utils::ISerializer& serializeLocalizedName(utils::ISerializer& serializer, const da::LocalizedName& name);

// The names in order with the separator between them; the domain writers join tags with "&#1;".
std::string joinLocalizedNames(const std::vector<da::LocalizedName>& names, std::string_view separator);

// The separator of tag names in a domain record's "tags" member.
inline constexpr std::string_view kTagSeparator = "&#1;";

// [{"name", "localizedName"}...] in stored order.
utils::ISerializer& serializeTagsArray(utils::ISerializer& serializer, const std::vector<da::LocalizedName>& tags);

// The members "tags" (the names joined with "&#1;") and "tagsArray" of a record being written.
utils::ISerializer& writeTagsMembers(utils::ISerializer& serializer, const std::vector<da::LocalizedName>& tags);

// [{"id", "name"}...]
utils::ISerializer& serializeMitreFields(utils::ISerializer& serializer, const std::vector<da::MitreField>& fields);

// {"uuid", "name"}: the author or assignee of an incident.
utils::ISerializer& serializeUuidAndName(utils::ISerializer& serializer, const da::UuidAndName& value);

// The quoted lower-case text of the UUID; a nil UUID is written as its zero text, never null.
utils::ISerializer& writeUuid(utils::ISerializer& serializer, const boost::uuids::uuid& uuid);
// [uuid...] in stored order.
utils::ISerializer& writeUuidArray(utils::ISerializer& serializer, const std::vector<boost::uuids::uuid>& uuids);
utils::ISerializer& writeBool(utils::ISerializer& serializer, bool value);
utils::ISerializer& writeStringArray(utils::ISerializer& serializer, const std::vector<std::string>& texts);
utils::ISerializer& writeIntArray(utils::ISerializer& serializer, const std::vector<std::int32_t>& values);
// [{"count", "day"}...] in stored order: a timeline of one count a day.
utils::ISerializer& serializeDailyCounts(utils::ISerializer& serializer, const std::vector<da::DailyObjects>& days);
// A broken-down UTC time, or null when it is absent or its year field is 0.
utils::ISerializer& writeOptionalDateTime(utils::ISerializer& serializer, const std::optional<std::tm>& time);

// A webhook receiver for the web console: each "host:port" address is written as the host and the port
// number. The port is the text after the last ':' (so an IPv6 host keeps its colons); an address without
// one is written with a null port. std::invalid_argument or std::out_of_range when a stored port is not
// a number. "unavailableSince" is there only while the receiver is failing.
utils::ISerializer& serializeWebhooksReceiver(utils::ISerializer& serializer,
                                              const da::WebhooksReceiverDbRecord& receiver);
// Whether the receiver's hook id, its "secret", is written; withheld, the member is null. The web console's
// list withholds it.
enum class WebhookSecret
{
    Written,
    Withheld,
};
utils::ISerializer& serializeWebhooksReceiver(utils::ISerializer& serializer,
                                              const da::WebhooksReceiverDbRecord& receiver, WebhookSecret secret);

// The document the settings page compares: {"serverInfo": {"FilterOutDatabaseEvents": n,
// "serverVersionInfo": "a.b.c.d"}}, written with line breaks.
std::string makeServerInfoJson(std::uint32_t filterOutDatabaseEvents);

utils::ISerializer& writeIntValue(utils::ISerializer& serializer, std::int32_t value);

}  // namespace web
