#pragma once

#include <vector>

#include "common/identifiers/ModuleHashMap.h"
#include "db/access/DbObjectAuxiliaryInfo.h"
#include "db/access/GenericObjectInfo.h"

namespace da
{
class IAlarmObjectsData;
}  // namespace da

namespace events
{

// One reference as the console lists it. Nothing gives (-1, 255, ""); a process gives its id, 4 and
// "name (pid)" with the name of its module when the map knows the module, else an empty name; a module
// known by digests gives the module's id and name from the map, or -1 and "" when the map does not know
// it; a named object gives itself.
da::GenericObjectInfo makeGenericObjectInfo(const da::DbObjectAuxiliaryInfo& reference,
                                            const utils::ModuleHashMap<da::GenericObjectInfo>& modules);

// Looks the modules of the references up in one call and appends one entry per reference, in order.
// False, nothing appended, when the lookup fails.
bool resolveObjectsInfo(da::IAlarmObjectsData& data, const std::vector<da::DbObjectAuxiliaryInfo>& references,
                        std::vector<da::GenericObjectInfo>* objects);

}  // namespace events
