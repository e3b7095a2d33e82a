#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/access/IIncidentContextData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one).
class FakeIncidentContextData : public da::IIncidentContextData
{
public:
    bool mapIncidentIdWithKelvoUuid(std::int32_t, const boost::uuids::uuid&, const boost::uuids::uuid&) override
    {
        return script.call<bool>("mapIncidentIdWithKelvoUuid");
    }
    std::vector<kelvo_incidents::IndicatorContext>
    getIndicatorsForIncidentContext(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<std::vector<kelvo_incidents::IndicatorContext>>("getIndicatorsForIncidentContext");
    }
    std::vector<kelvo_incidents::ProcessContext>
    getProcessesForIncidentContext(const std::vector<std::int64_t>&) override
    {
        return script.call<std::vector<kelvo_incidents::ProcessContext>>("getProcessesForIncidentContext");
    }
    std::optional<std::vector<kelvo_incidents::ModuleContext>>
    getModulesForIncidentContext(const std::vector<da::ModuleAndDevices>& modules) override
    {
        askedModules.push_back(modules);
        return script.call<std::optional<std::vector<kelvo_incidents::ModuleContext>>>("getModulesForIncidentContext");
    }
    std::vector<kelvo_incidents::ModuleContext> getLoadedLibrariesForIncidentContext(std::int64_t processId) override
    {
        askedLibraries.push_back(processId);
        return script.call<std::vector<kelvo_incidents::ModuleContext>>("getLoadedLibrariesForIncidentContext");
    }
    std::vector<da::MitreTechniqueCount>
    getMitreTechniquesForDetections(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<std::vector<da::MitreTechniqueCount>>("getMitreTechniquesForDetections");
    }
    bool isModuleInGroup(std::int64_t, std::int32_t) override { return script.call<bool>("isModuleInGroup"); }
    da::IncidentGraph getIncidentGraphWithoutStoring(const std::vector<da::IncidentRelatedObject>&,
                                                     const std::vector<da::IncidentEdgeRow>&) override
    {
        return script.call<da::IncidentGraph>("getIncidentGraphWithoutStoring");
    }

    FakeDataScript script;
    // The modules (with their computers) of each module read and the process of each library read, in call order.
    std::vector<std::vector<da::ModuleAndDevices>> askedModules;
    std::vector<std::int64_t> askedLibraries;
};

}  // namespace vqtest
