#pragma once

// The records of an incident's modules, processes and detections that travel with a created or patched cloud
// incident.

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/IncidentContextRecords.h"
#include "db/access/KelvoProcessIdentifier.h"

namespace kelvo_incidents
{

struct IncidentContext
{
    // Each module once; found by SHA-1 or by SHA-256.
    std::vector<ModuleContext> modules;
    std::unordered_map<da::KelvoProcessIdentifier, ProcessContext, da::KelvoProcessIdentifierHash> processes;
    std::vector<IndicatorContext> indicators;
    // The incident's own objects, which are written; the records above may hold more.
    std::unordered_set<utils::UniqueModuleIdentifier> incidentModules;
    std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash> incidentProcesses;

    // The record of a module that shares a digest with the identifier, or null.
    const ModuleContext* findModule(const utils::UniqueModuleIdentifier& identifier) const;
};

}  // namespace kelvo_incidents
