#pragma once

#include <cstdint>
#include <string>

#include "db/access/DbObjectAuxiliaryInfo.h"

namespace da
{

// A stored object named by id and name; an id of 0 or below is none.
struct IdAndName
{
    std::int64_t id = 0;
    std::string name;
};

// A stored process: its id, operating-system process id and module name.
struct RelatedProcess
{
    std::int64_t id = 0;
    std::int32_t systemProcessId = 0;
    std::string name;
};

// What a detection refers to, from which its related objects are chosen by the detection's type.
struct AlarmRelatedObjectsInfo
{
    std::int32_t alarmType = 0;
    IdAndName computer;
    ModuleDigests moduleDigests;
    RelatedProcess process;
    RelatedProcess secondProcess;
    RelatedProcess parentProcess;
    IdAndName firstModule;
    IdAndName secondModule;
    IdAndName thirdModule;
    IdAndName fourthModule;
};

}  // namespace da
