#pragma once

#include "db/access/ExclusionTemplateForWizard.h"
#include "db/access/IExclusionTemplatesData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeExclusionTemplatesData : public da::IExclusionTemplatesData
{
public:
    da::ExclusionTemplateForWizard getAlarmsExclusion(da::ExclusionTemplateForWizard,
                                                      const std::vector<std::int64_t>&) override
    {
        return script.call<da::ExclusionTemplateForWizard>("getAlarmsExclusion");
    }
    da::ExclusionTemplateForWizard getScriptsExclusion(da::ExclusionTemplateForWizard,
                                                       const std::vector<std::int64_t>&) override
    {
        return script.call<da::ExclusionTemplateForWizard>("getScriptsExclusion");
    }

    FakeDataScript script;
};

}  // namespace vqtest
