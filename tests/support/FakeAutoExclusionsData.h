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
    bool getRuleInfoForAutoexclusion(std::int32_t, da::RuleInfoForAutoexclusion*) override
    {
        return script.call<bool>("getRuleInfoForAutoexclusion");
    }
    bool getExclusionNameCounter(const std::string&, int*) override
    {
        return script.call<bool>("getExclusionNameCounter");
    }
    bool storeLearningModeComputers(const std::vector<std::int64_t>&) override
    {
        return script.call<bool>("storeLearningModeComputers");
    }
    bool clearLearningModeComputers() override { return script.call<bool>("clearLearningModeComputers"); }
    bool getLearningModeComputers(std::vector<std::int32_t>*) override
    {
        return script.call<bool>("getLearningModeComputers");
    }
    bool getLastDayNoisyClientsProcessesData(const da::AutomaticEventFilterConfiguration&,
                                             da::NoisyClientsEventData*) override
    {
        return script.call<bool>("getLastDayNoisyClientsProcessesData");
    }
    bool markProcessAsAutoFiltered(std::int64_t) override { return script.call<bool>("markProcessAsAutoFiltered"); }

    FakeDataScript script;
};

}  // namespace vqtest
