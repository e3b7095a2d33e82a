#include "web/serialization/IncidentWriters.h"

#include "common/serialization/ISerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

utils::ISerializer& serializeIncident(utils::ISerializer& serializer, const da::Incident& incident, bool writeTagsArray,
                                      std::string_view tagSeparator)
{
    serializer.writeName("name");
    serializer.writeString(incident.name);
    serializer.writeName("description");
    serializer.writeString(incident.description);
    serializer.writeName("recommendedActions");
    serializer.writeString(incident.recommendedActions);
    serializer.writeName("status");
    serializer.writeNumber(incident.status);
    serializer.writeName("severity");
    serializer.writeNumber(incident.severity);
    serializer.writeName("investigatedByKorvan");
    writeBool(serializer, incident.investigatedByKorvan);
    serializer.writeName("author");
    serializeUuidAndName(serializer, incident.author);
    serializer.writeName("assignee");
    serializeUuidAndName(serializer, incident.assignee);
    serializer.writeName("modulesCount");
    serializer.writeNumber(incident.modulesCount);
    serializer.writeName("computersCount");
    serializer.writeNumber(incident.computersCount);
    serializer.writeName("alarmsCount");
    serializer.writeNumber(incident.alarmsCount);
    serializer.writeName("processesCount");
    serializer.writeNumber(incident.processesCount);
    serializer.writeName("tags");
    serializer.writeString(joinLocalizedNames(incident.tags, tagSeparator));
    if (writeTagsArray)
    {
        serializer.writeName("tagsArray");
        serializeTagsArray(serializer, incident.tags);
    }
    serializer.writeName("accessGroup");
    serializer.writeNumber(incident.accessGroup);
    serializer.writeName("accessGroupPath");
    serializer.writeString(incident.accessGroupPath);
    serializer.writeName("creationTime");
    serializer.writeDateTime(incident.creationTime);
    serializer.writeName("supportsAiChatbot");
    writeBool(serializer, incident.supportsAiChatbot);
    utils::writeOptionalNumber(serializer, "statusReason", incident.statusReason);
    serializer.endObject();
    return serializer;
}

}  // namespace web
