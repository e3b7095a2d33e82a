#pragma once

#include <cstdint>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

namespace da
{
struct AlarmRelatedObjectsInfo;
struct GenericObjectInfo;
}  // namespace da

namespace utils
{
template <typename T>
class ModuleHashMap;
}  // namespace utils

namespace da
{

// The objects related to alarms. The calling rules are those of DataAreas.
class IAlarmObjectsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmObjectsData() = default;

    // Objects related to alarms.
    // One row per stored alarm of the list, in id order; none, without a statement, for an empty list.
    virtual std::vector<AlarmRelatedObjectsInfo> getAlarmObjectsInfo(const std::vector<std::int32_t>& alarmIds) = 0;
    // Adds to the map an entry {module id, 0, module name} for every stored module that one of the
    // identifiers names; identifiers of unknown modules get no entry. True at once for an empty list.
    virtual bool getModulesIdsAndNamesByHash(const std::vector<utils::UniqueModuleIdentifier>& identifiers,
                                             utils::ModuleHashMap<GenericObjectInfo>* map) = 0;
};

}  // namespace da
