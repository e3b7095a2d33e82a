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

// What a detection refers to, from which its related objects are chosen by the detection's type. The
// second process is the detection's target process, the parent process is the parent of its process;
// the modules are the detection's own, its process's, the parent's and the target's.
struct AlarmRelatedObjectsInfo
{
    std::int32_t alarmId = 0;
    std::int32_t alarmType = 0;
    // Non-zero for a detection raised by a rule.
    std::int32_t ruleId = 0;
    // The stored event that raised the detection; 0 or below when there is none.
    std::int64_t eventId = 0;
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
