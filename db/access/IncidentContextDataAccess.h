/*
 * Declares the reads that gather a cloud incident's context, and the link between a local incident
 * id and its uuids. Detections are asked for by alarm uuid, processes and libraries by process id.
 * The graph method takes its objects and edges as arguments.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IIncidentContextData.h"

namespace da
{

// IIncidentContextData on the calling thread's connection of the shared core.
class IncidentContextDataAccess : public virtual DataAccessArea, public virtual IIncidentContextData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so the most derived class constructs it. A class derived
    // from this one must pass the core to DataAccessArea itself.
    explicit IncidentContextDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    bool mapIncidentIdWithKelvoUuid(std::int32_t incidentId, const boost::uuids::uuid& incidentUuid,
                                    const boost::uuids::uuid& nodeUuid) override;
    std::vector<kelvo_incidents::IndicatorContext>
    getIndicatorsForIncidentContext(const std::vector<boost::uuids::uuid>& alarmUuids) override;
    std::vector<kelvo_incidents::ProcessContext>
    getProcessesForIncidentContext(const std::vector<std::int64_t>& processIds) override;
    // The optional lets a caller tell an absent answer from an empty list.
    std::optional<std::vector<kelvo_incidents::ModuleContext>>
    getModulesForIncidentContext(const std::vector<da::ModuleAndDevices>& modules) override;
    std::vector<kelvo_incidents::ModuleContext> getLoadedLibrariesForIncidentContext(std::int64_t processId) override;
    std::vector<da::MitreTechniqueCount>
    getMitreTechniquesForDetections(const std::vector<boost::uuids::uuid>& alarmUuids) override;
    bool isModuleInGroup(std::int64_t moduleId, std::int32_t groupId) override;
    da::IncidentGraph getIncidentGraphWithoutStoring(const std::vector<da::IncidentRelatedObject>& objects,
                                                     const std::vector<da::IncidentEdgeRow>& edges) override;
};

}  // namespace da
