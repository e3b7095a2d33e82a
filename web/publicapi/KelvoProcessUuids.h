#pragma once

#include <span>
#include <string_view>
#include <utility>

#include "common/json/JsonValue.h"

namespace da
{
class IProcessesData;
}  // namespace da

namespace api_helper
{

// Sets, for each (id member, UUID member) pair whose id member the object has, the UUID member to the cloud
// UUID of that process. False when the look-up failed or an id has no cloud UUID (later members stay unset).
bool addKelvoProcessUuids(da::IProcessesData& data, utils::JsonValue& object,
                          std::span<const std::pair<std::string_view, std::string_view>> pairs);

}  // namespace api_helper
