#pragma once

#include <optional>

#include "events/model/CloudData.h"

namespace utils
{
class ISerializer;
}

namespace cloudutils
{

// The record used when the service answers an item without the fields it needs: age 0, reputation 7,
// status 0, volume 1, no first-seen time.
CloudData defaultCloudData();

// The prevalence as a small number: 0 for a volume of 0, k + 1 for exactly 10^k (k up to 9), 11 for any
// other volume; empty without a volume.
std::optional<int> popularity(const CloudData& data);

// {"age": .., "reputation": .., "status": .., "volume": .., "absoluteAgeTimestamp": ..}; absent
// members are written as null.
void writeCloudData(utils::ISerializer& serializer, const CloudData& data);

}  // namespace cloudutils
