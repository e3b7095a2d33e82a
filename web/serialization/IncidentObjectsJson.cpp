#include "web/serialization/IncidentObjectsJson.h"

#include <cstdint>

#include "common/serialization/ISerializer.h"

namespace web
{

void writeIncidentObjectsJson(utils::ISerializer& json, const std::vector<da::IncidentRelatedObject>& objects)
{
    json.beginArray();
    for (const da::IncidentRelatedObject& object : objects)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("objectId");
        json.writeNumber(object.objectId);
        json.writeName("objectType");
        json.writeNumber(static_cast<std::int32_t>(object.objectType));
        json.writeName("timestamp");
        json.writeDateTime(object.timestamp);
        json.writeName("isOrigin");
        json.writeRaw(object.isOrigin ? "true" : "false");
        json.endObject();
    }
    json.endArray();
}

}  // namespace web
