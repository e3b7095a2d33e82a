#pragma once

#include "db/access/ProcessRecords.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// {"processId", "moduleId", "moduleName", "modulePath", "systemProcessId", "integrityLevel", "status",
// "processUuid", "computerUuid"}, absent values as null.
void serializeActivityProcess(utils::ISerializer& serializer, const da::ActivityProcess& process);

// One process of the public API: its members in a fixed order, absent optional values as null, and the
// executable's digests inside "module" only when they are known.
void serializeApiProcess(utils::ISerializer& serializer, const da::Process& process);

}  // namespace web
