#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/IncidentContextRecords.h"
#include "db/access/IncidentGraph.h"
#include "db/access/IncidentGraphRows.h"
#include "db/access/IncidentRelatedObject.h"

namespace da
{

// A MITRE ATT&CK technique that detections name through their rules, and how many of them name it.
struct MitreTechniqueCount
{
    std::string mitreId;
    std::string name;
    std::int64_t count = 0;
};

// A module to read for an incident's context, and the computers its statistics are taken over: those the
// incident saw it on, or every computer when the list is empty. A computer may be listed more than once.
struct ModuleAndDevices
{
    utils::UniqueModuleIdentifier identifier;
    std::vector<boost::uuids::uuid> devices;

    bool operator==(const ModuleAndDevices&) const = default;
};

// What a cloud incident takes from this database: the link between a local incident and its cloud
// identity, the records of its detections and processes, and the graph of objects that are not stored
// as an incident here. The calling rules are those of DataAreas.
class IIncidentContextData
{
public:
    virtual ~IIncidentContextData() = default;

    // Links the local incident to its cloud incident and that incident's graph node; a nil UUID is kept
    // as none. Linking it again replaces the earlier link.
    virtual bool mapIncidentIdWithKelvoUuid(std::int32_t incidentId, const boost::uuids::uuid& incidentUuid,
                                            const boost::uuids::uuid& nodeUuid) = 0;
    // One record per stored detection of those UUIDs, in the order of their ids; the Mitre techniques and
    // the process tree stay empty. No UUIDs: no database call.
    virtual std::vector<kelvo_incidents::IndicatorContext>
    getIndicatorsForIncidentContext(const std::vector<boost::uuids::uuid>& alarmUuids) = 0;
    // One record per stored process of those ids; the module and loaded libraries stay empty. A process
    // whose start cannot be read is left out; a failed call gives none. No ids: no database call.
    virtual std::vector<kelvo_incidents::ProcessContext>
    getProcessesForIncidentContext(const std::vector<std::int64_t>& processIds) = 0;
    // The record of each stored module those identifiers name (by SHA-1 when one has it, else by SHA-256), with
    // its known names and, as its popularity, the number of the listed computers (of all computers when none is
    // listed) that saw it; one the database does not hold is left out, one named twice is given once, with the
    // computers of its first request. None when a read failed; no modules: no database call.
    virtual std::optional<std::vector<kelvo_incidents::ModuleContext>>
    getModulesForIncidentContext(const std::vector<ModuleAndDevices>& modules) = 0;
    // The modules the stored process loaded, in module order, each once with the first path it was loaded from
    // and its known names. A failed read gives none.
    virtual std::vector<kelvo_incidents::ModuleContext>
    getLoadedLibrariesForIncidentContext(std::int64_t processId) = 0;
    // The techniques the rules of the stored detections of those UUIDs name, in technique order, each with the
    // number of those detections. No UUIDs: no database call; a failed call gives none.
    virtual std::vector<MitreTechniqueCount>
    getMitreTechniquesForDetections(const std::vector<boost::uuids::uuid>& alarmUuids) = 0;
    // Whether a computer of the group or of its subgroups has seen or run the module.
    virtual bool isModuleInGroup(std::int64_t moduleId, std::int32_t groupId) = 0;
    // The graph the objects and edges would make as an incident of their own, with the labels and
    // detection scores of the stored graph; nothing of them is stored.
    virtual IncidentGraph getIncidentGraphWithoutStoring(const std::vector<IncidentRelatedObject>& objects,
                                                         const std::vector<IncidentEdgeRow>& edges) = 0;
};

}  // namespace da
