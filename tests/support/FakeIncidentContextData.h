#pragma once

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
    std::vector<da::MitreTechniqueCount>
    getMitreTechniquesForDetections(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<std::vector<da::MitreTechniqueCount>>("getMitreTechniquesForDetections");
    }
    bool isModuleInGroup(std::int64_t, std::int32_t) override { return script.call<bool>("isModuleInGroup"); }
    bool getIncidentGraphWithoutStoring(const std::vector<da::IncidentRelatedObject>&,
                                        const std::vector<da::IncidentEdgeRow>&, da::IncidentGraph*) override
    {
        return script.call<bool>("getIncidentGraphWithoutStoring");
    }

    FakeDataScript script;
};

}  // namespace vqtest
