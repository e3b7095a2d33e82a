#include "tasks/background/RuleMatchingTaskFactory.h"

#include "common/config/ConfigurationManager.h"
#include "tasks/background/RuleMatchingTask.h"

namespace tasks
{

RuleMatchingTaskFactory::RuleMatchingTaskFactory(RuleMatchingServices services)
    : m_services(services),
      m_stepSize(services.configuration.getInt64AtPath("RuleMatchingTask.EventsProcessedOnce",
                                                       RuleMatchingTask::kDefaultStepSize))
{
}

std::unique_ptr<utils::IBackgroundTask>
RuleMatchingTaskFactory::create(int id, bool restart, da::IDataAccessFactory& dataAccessFactory, IReporting& reporting,
                                const utils::ConfigurationManager& configuration)
{
    return std::make_unique<RuleMatchingTask>(id, restart, dataAccessFactory, reporting, configuration, m_services,
                                              m_stepSize);
}

}  // namespace tasks
