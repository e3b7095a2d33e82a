/*
 * Supplies the small value writers that larger record writers are built from: names, tags, UUIDs,
 * arrays, dates and daily counts, together with the webhook receiver and the server information
 * text. Some functions write a bare value and expect the caller to have written the name or
 * started the array element; writeTagsMembers instead writes whole members into an open object.
 * Array writers call nextElement before each value and give an empty array for an empty vector.
 * Two functions return text and need no serializer from the caller.
 */
#include "web/serialization/SharedValueWriters.h"

#include <optional>
#include <string>

#include "common/serialization/ISerializer.h"
#include "common/serialization/JsonSerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/utils/ProductIdentity.h"
#include "common/utils/UuidText.h"
#include "db/access/AlarmDashboardRecords.h"

namespace web
{
namespace shared_writers_detail
{

// Splits an address at its last colon and writes two members into the open object. For "node:8443"
// the colon is at index 4, so the host is "node" and the port is the number 8443. For "node" the
// whole text is the host and the port is null, and an empty address gives an empty host with a
// null port.
void writeAddress(utils::ISerializer& serializer, const std::string& address, const char* hostName,
                  const char* portName)
{
    const std::size_t colon = address.rfind(':');
    serializer.writeName(hostName);
    serializer.writeString(colon == std::string::npos ? address : address.substr(0, colon));
    serializer.writeName(portName);
    // The host has already been written at this point, so an exception from std::stoi, for example
    // on "node:" with nothing after the colon, leaves the object unfinished.
    if (colon == std::string::npos)
        serializer.writeRaw("null");
    else
        serializer.writeNumber(static_cast<std::int32_t>(std::stoi(address.substr(colon + 1))));
}

}  // namespace shared_writers_detail

utils::ISerializer& serializeLocalizedName(utils::ISerializer& serializer, const da::LocalizedName& name)
{
    serializer.beginObject();
    serializer.writeName("name");
    serializer.writeString(name.name);
    utils::writeOptionalText(serializer, "localizedName", name.localizedName);
    serializer.endObject();
    return serializer;
}

// Uses only the plain names and ignores the localized ones. The separator goes in front of each
// name but the first, so one name is returned unchanged, an empty vector gives an empty text and
// nothing trails at the end.
std::string joinLocalizedNames(const std::vector<da::LocalizedName>& names, std::string_view separator)
{
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            joined += separator;
        joined += names[i].name;
    }
    return joined;
}

utils::ISerializer& serializeTagsArray(utils::ISerializer& serializer, const std::vector<da::LocalizedName>& tags)
{
    serializer.beginArray();
    for (const auto& tag : tags)
    {
        serializer.nextElement();
        serializeLocalizedName(serializer, tag);
    }
    serializer.endArray();
    return serializer;
}

// Must be called inside an open object, with no writeName before it. The same tags are written
// twice: the joined text has the plain names only, while the array also carries the localized
// ones.
utils::ISerializer& writeTagsMembers(utils::ISerializer& serializer, const std::vector<da::LocalizedName>& tags)
{
    serializer.writeName("tags");
    serializer.writeString(joinLocalizedNames(tags, kTagSeparator));
    serializer.writeName("tagsArray");
    return serializeTagsArray(serializer, tags);
}

// Each element is an object built in place, and its "id" is written as a text, not as a number.
utils::ISerializer& serializeMitreFields(utils::ISerializer& serializer, const std::vector<da::MitreField>& fields)
{
    serializer.beginArray();
    for (const auto& field : fields)
    {
        serializer.nextElement();
        serializer.beginObject();
        serializer.writeName("id");
        serializer.writeString(field.id);
        serializer.writeName("name");
        serializer.writeString(field.name);
        serializer.endObject();
    }
    serializer.endArray();
    return serializer;
}

utils::ISerializer& serializeUuidAndName(utils::ISerializer& serializer, const da::UuidAndName& value)
{
    serializer.beginObject();
    serializer.writeName("uuid");
    writeUuid(serializer, value.uuid);
    serializer.writeName("name");
    serializer.writeString(value.name);
    serializer.endObject();
    return serializer;
}

// writeRaw adds no quotes, so they are put around the text here. A caller that needs null for a
// nil UUID must test for it beforehand or use the optional helper.
utils::ISerializer& writeUuid(utils::ISerializer& serializer, const boost::uuids::uuid& uuid)
{
    serializer.writeRaw("\"" + utils::toUuidString(uuid) + "\"");
    return serializer;
}

utils::ISerializer& writeUuidArray(utils::ISerializer& serializer, const std::vector<boost::uuids::uuid>& uuids)
{
    serializer.beginArray();
    for (const auto& uuid : uuids)
    {
        serializer.nextElement();
        writeUuid(serializer, uuid);
    }
    serializer.endArray();
    return serializer;
}

utils::ISerializer& writeBool(utils::ISerializer& serializer, bool value)
{
    return serializer.writeBool(value);
}

utils::ISerializer& writeStringArray(utils::ISerializer& serializer, const std::vector<std::string>& texts)
{
    serializer.beginArray();
    for (const auto& text : texts)
    {
        serializer.nextElement();
        serializer.writeString(text);
    }
    serializer.endArray();
    return serializer;
}

utils::ISerializer& writeIntArray(utils::ISerializer& serializer, const std::vector<std::int32_t>& values)
{
    serializer.beginArray();
    for (const auto value : values)
    {
        serializer.nextElement();
        serializer.writeNumber(value);
    }
    serializer.endArray();
    return serializer;
}

utils::ISerializer& serializeDailyCounts(utils::ISerializer& serializer, const std::vector<da::DailyObjects>& days)
{
    serializer.beginArray();
    for (const da::DailyObjects& day : days)
    {
        serializer.nextElement();
        serializer.beginObject();
        serializer.writeName("count");
        serializer.writeNumber(day.count);
        serializer.writeName("day");
        serializer.writeString(day.day);
        serializer.endObject();
    }
    serializer.endArray();
    return serializer;
}

// Writes only the value. The name must already be written, because both branches produce something
// to follow it.
utils::ISerializer& writeOptionalDateTime(utils::ISerializer& serializer, const std::optional<std::tm>& time)
{
    if (time)
        serializer.writeDateTime(*time);
    else
        serializer.writeRaw("null");
    return serializer;
}

// The short form includes the secret. A caller that has to keep it out of the output must use the
// overload below and pass WebhookSecret::Withheld.
utils::ISerializer& serializeWebhooksReceiver(utils::ISerializer& serializer,
                                              const da::WebhooksReceiverDbRecord& receiver)
{
    return serializeWebhooksReceiver(serializer, receiver, WebhookSecret::Written);
}

utils::ISerializer& serializeWebhooksReceiver(utils::ISerializer& serializer,
                                              const da::WebhooksReceiverDbRecord& receiver, WebhookSecret secret)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(receiver.id);
    // Each call adds two members, so the two addresses become four. The names are passed in
    // because both pairs live in the same object and have to differ.
    shared_writers_detail::writeAddress(serializer, receiver.address, "address", "port");
    shared_writers_detail::writeAddress(serializer, receiver.secondAddress, "statusAddress", "statusPort");
    // Withholding replaces the value but keeps the member, so the shape of the object is the same
    // in both cases.
    serializer.writeName("secret");
    if (secret == WebhookSecret::Written)
        serializer.writeString(receiver.webhookId);
    else
        serializer.writeRaw("null");
    // The names from here on are those of the output, not of the record: "alarmID" comes from
    // lastAlarmId, "actionHistoryAlarmID" from lastAlarmChangeId and "batchSize" from
    // eventsPerMessage.
    serializer.writeName("alarmID");
    serializer.writeNumber(receiver.lastAlarmId);
    serializer.writeName("incidentID");
    serializer.writeNumber(receiver.lastIncidentId);
    serializer.writeName("actionHistoryAlarmID");
    serializer.writeNumber(receiver.lastAlarmChangeId);
    serializer.writeName("actionHistoryIncidentID");
    serializer.writeNumber(receiver.lastIncidentChangeId);
    serializer.writeName("failsCounter");
    serializer.writeNumber(receiver.failsCounter);
    serializer.writeName("batchSize");
    serializer.writeNumber(receiver.eventsPerMessage);
    serializer.writeName("enabled");
    serializer.writeRaw(receiver.enabled ? "true" : "false");
    // An absent time leaves the member out entirely instead of writing null, so readers must test
    // for its presence.
    if (receiver.unavailableSince)
    {
        serializer.writeName("unavailableSince");
        serializer.writeTimePoint(*receiver.unavailableSince);
    }
    serializer.endObject();
    return serializer;
}

// Builds the document in a serializer of its own and returns the finished text, so it can be
// called without any output being open.
std::string makeServerInfoJson(std::uint32_t filterOutDatabaseEvents)
{
    utils::JsonSerializer serializer(false, std::string());
    serializer.beginObject();
    serializer.writeName("serverInfo");
    serializer.beginObject();
    serializer.writeName("FilterOutDatabaseEvents");
    serializer.writeNumber(filterOutDatabaseEvents);
    serializer.writeName("serverVersionInfo");
    serializer.writeString(utils::kProductFullVersion);
    // Two objects are open here, the inner "serverInfo" and the document around it. Both have to
    // be closed before takeText hands over the result.
    serializer.endObject();
    serializer.endObject();
    return serializer.takeText();
}

// Writes a bare number with no name, so the caller decides whether it is a member value, an array
// element or the whole document.
utils::ISerializer& writeIntValue(utils::ISerializer& serializer, std::int32_t value)
{
    serializer.writeNumber(value);
    return serializer;
}

}  // namespace web
