#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "rules/definitions/RuleContainers.h"

class IReporting;

namespace web
{

class HttpReply;

// The export file of the stored rules or exclusions (id, stored text, metadata), attached as XML under the
// one item's name or, for several, the container's collection name; 500 when a text cannot be exported.
HttpReply exportFileReply(const std::vector<std::tuple<std::int64_t, std::string, rulez::MetadataMap>>& items,
                          const rulez::ContainerNames& names, const std::string& singleName, IReporting& reporting);

}  // namespace web
