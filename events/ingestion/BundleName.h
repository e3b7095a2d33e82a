#pragma once

#include <optional>
#include <string>

#include "common/identifiers/MachineKey.h"
#include "common/utils/Ticks.h"

namespace events
{

// Where a bundle is kept within its tag: <name>/<uuid>/<hour>/<name>_<time>_<ticks>.pbd, with the name level
// alone when the UUID is nil and the UUID level alone when the name is empty. Hour folders and file names
// sort by time. Empty when the time cannot be expressed in UTC.
std::u16string makeBundleName(const utils::MachineKey& machine, utils::TimePoint now);

// The computer of a stored bundle's name; empty when the name has no machine part.
std::optional<utils::MachineKey> machineFromBundleName(const std::u16string& name);

// A computer's name as one path level: agents choose their names, and a name must neither climb out of
// the storage nor add levels.
std::u16string bundlePathLevel(const std::u16string& computerName);

}  // namespace events
