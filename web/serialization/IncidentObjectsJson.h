#pragma once

#include <vector>

#include "db/access/IncidentRelatedObject.h"

class ISerializer;

namespace web
{

// [{"objectId", "objectType", "timestamp", "isOrigin"}], one object per related object in order.
void writeIncidentObjectsJson(ISerializer& json, const std::vector<da::IncidentRelatedObject>& objects);

}  // namespace web
