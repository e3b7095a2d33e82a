#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "db/access/AlarmInfoForIncidentWriter.h"
#include "db/access/AlarmRelatedObjectsInfo.h"
#include "db/access/DbObjectAuxiliaryInfo.h"

namespace events
{
struct ProcessInfo;
}

namespace events
{

class IProcessBasicsReader;

// The objects a detection is related to, as the detection page lists them and the incident graph takes
// them. An entry that names nothing (an id of 0 or below, no digests) is left out of every list.

// "a.exe (7)"
std::string formatProcessDisplayName(const std::string& name, std::int32_t systemProcessId);

// A named object; empty when its id is 0 or below.
da::DbObjectAuxiliaryInfo makeRelatedObject(da::NamedDbObject&& object);
// A process reference; empty unless its database id is positive and its executable has a digest.
da::DbObjectAuxiliaryInfo makeRelatedObject(const events::ProcessInfo& process);
// A module known by digests; empty without any digest.
da::DbObjectAuxiliaryInfo makeRelatedObject(const da::ModuleDigests& digests);
// The non-empty elements in the given order.
std::vector<da::DbObjectAuxiliaryInfo> makeRelatedObjectList(std::initializer_list<da::DbObjectAuxiliaryInfo> elements);

std::vector<da::DbObjectAuxiliaryInfo> relatedObjectsOfDigests(const da::ModuleDigests& digests);
// [process, module digests]; only the digests when there is no process.
std::vector<da::DbObjectAuxiliaryInfo> relatedObjectsOfProcess(const events::ProcessInfo* process,
                                                               const da::ModuleDigests& digests);
// With a parent: [process, parent, the process's digests, the parent's digests]; without one, the process
// and its digests; nothing without a process.
std::vector<da::DbObjectAuxiliaryInfo> relatedObjectsOfProcessTree(const events::ProcessInfo* process);

// The objects that matter for the detection's type.
std::vector<da::DbObjectAuxiliaryInfo> collectAlarmRelatedObjects(const da::AlarmRelatedObjectsInfo& info);
// Every object of the record: computer, three processes, four modules, module digests.
std::vector<da::DbObjectAuxiliaryInfo> collectAllAlarmRelatedObjects(const da::AlarmRelatedObjectsInfo& info);
// The objects of a detection for the incident graph. kind 0: computer, process, module; kind 1: computer,
// and the looked-up process with its module when the reader finds it; other kinds: the computer.
std::vector<da::DbObjectAuxiliaryInfo> collectIncidentAlarmObjects(IProcessBasicsReader& reader,
                                                                   const da::AlarmInfoForIncidentWriter& info,
                                                                   std::int32_t kind);

}  // namespace events
