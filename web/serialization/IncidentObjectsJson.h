#pragma once

#include <vector>

#include "db/access/IncidentRelatedObject.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// [{"objectId", "objectType", "timestamp", "isOrigin"}], one object per related object in order.
void writeIncidentObjectsJson(utils::ISerializer& json, const std::vector<da::IncidentRelatedObject>& objects);

}  // namespace web
