#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"

namespace da
{
struct ExclusionTemplateForWizard;
}  // namespace da

namespace da
{

// The exclusion templates made from alarms and scripts. The calling rules are those of DataAreas.
class IExclusionTemplatesData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IExclusionTemplatesData() = default;

    // Exclusion templates from alarms and scripts.
    // The wizard's template filled with the values seen on the alarms (the related process's in the parent
    // scope), their rules and their computers; the lists of the template given are appended to.
    virtual ExclusionTemplateForWizard getAlarmsExclusion(ExclusionTemplateForWizard proposal,
                                                          const std::vector<std::int64_t>& alarmIds) = 0;
    // The same for script-host processes, with the rules that detect scripts.
    virtual ExclusionTemplateForWizard getScriptsExclusion(ExclusionTemplateForWizard proposal,
                                                           const std::vector<std::int64_t>& scriptIds) = 0;
};

}  // namespace da
