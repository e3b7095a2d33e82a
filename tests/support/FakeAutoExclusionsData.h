#pragma once

#include "db/access/IAutoExclusionsData.h"
#include "db/access/NoisyClientsEventData.h"
#include "db/access/RuleInfoForAutoexclusion.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeAutoExclusionsData : public da::IAutoExclusionsData
{
public:
    std::optional<da::RuleInfoForAutoexclusion> getRuleInfoForAutoexclusion(std::int32_t) override
    {
        return script.call<std::optional<da::RuleInfoForAutoexclusion>>("getRuleInfoForAutoexclusion");
    }
    std::optional<int> getExclusionNameCounter(const std::string&) override
    {
        return script.call<std::optional<int>>("getExclusionNameCounter");
    }
    void storeLearningModeComputers(const std::vector<std::int64_t>&) override
    {
        script.call<void>("storeLearningModeComputers");
    }
    void clearLearningModeComputers() override { script.call<void>("clearLearningModeComputers"); }
    std::vector<std::int32_t> getLearningModeComputers() override
    {
        return script.call<std::vector<std::int32_t>>("getLearningModeComputers");
    }
    da::NoisyClientsEventData getLastDayNoisyClientsProcessesData(const da::AutomaticEventFilterConfiguration&) override
    {
        return script.call<da::NoisyClientsEventData>("getLastDayNoisyClientsProcessesData");
    }
    void markProcessAsAutoFiltered(std::int64_t) override { script.call<void>("markProcessAsAutoFiltered"); }

    FakeDataScript script;
};

}  // namespace vqtest
