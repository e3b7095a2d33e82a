#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IExclusionTemplatesData.h"

namespace da
{

// IExclusionTemplatesData on the calling thread's connection of the shared core.
class ExclusionTemplatesDataAccess : public virtual DataAccessArea, public virtual IExclusionTemplatesData
{
public:
    using time_point = utils::TimePoint;

    explicit ExclusionTemplatesDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    ExclusionTemplateForWizard getAlarmsExclusion(ExclusionTemplateForWizard proposal,
                                                  const std::vector<std::int64_t>& alarmIds) override;
    ExclusionTemplateForWizard getScriptsExclusion(ExclusionTemplateForWizard proposal,
                                                   const std::vector<std::int64_t>& scriptIds) override;
};

}  // namespace da
