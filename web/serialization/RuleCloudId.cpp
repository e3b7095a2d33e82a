/*
 * Writes the two UUIDs that identify a cloud rule as one object, keeping both member names even
 * when a UUID is nil.
 */
#include "web/serialization/RuleCloudId.h"

#include <boost/uuid/uuid_io.hpp>

#include "common/serialization/ISerializer.h"

namespace web
{

namespace rule_cloud_id_detail
{

// Writes a value without its name, so writeName must come first. The null goes through writeRaw
// because writeString would make it a text.
void writeOptionalUuid(utils::ISerializer& serializer, const boost::uuids::uuid& uuid)
{
    if (uuid.is_nil())
        serializer.writeRaw("null");
    else
        serializer.writeString(boost::uuids::to_string(uuid));
}

}  // namespace rule_cloud_id_detail

utils::ISerializer& writeRuleCloudId(utils::ISerializer& serializer, const RuleCloudId& id)
{
    serializer.beginObject();
    serializer.writeName("uuid");
    rule_cloud_id_detail::writeOptionalUuid(serializer, id.ruleUuid);
    serializer.writeName("definitionUuid");
    rule_cloud_id_detail::writeOptionalUuid(serializer, id.definitionUuid);
    serializer.endObject();
    return serializer;
}

}  // namespace web
