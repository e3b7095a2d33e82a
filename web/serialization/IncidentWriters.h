#pragma once

#include <string_view>

#include "db/access/Incident.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// Writes the incident's members into the object the caller has opened (after the incident's identity,
// which the caller writes) and ends that object. "tagsArray" is written only when asked for; the
// tag names in "tags" are joined with the separator. The graph writers are in IncidentGraphWriter.h.
utils::ISerializer& serializeIncident(utils::ISerializer& serializer, const da::Incident& incident, bool writeTagsArray,
                                      std::string_view tagSeparator);

}  // namespace web
