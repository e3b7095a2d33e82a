/*
 * Makes rule matching tasks that share one set of data suppliers, services and step size. The step
 * size is read once, at construction, so a later configuration change does not reach it.
 */
#include "tasks/background/RuleMatchingTaskFactory.h"

#include <utility>

#include "common/config/ConfigurationManager.h"
#include "tasks/background/RuleMatchingTask.h"

namespace tasks
{

RuleMatchingTaskFactory::RuleMatchingTaskFactory(RuleMatchingTask::Data data, RuleMatchingServices services)
    : m_data(std::move(data)),
      m_services(services),
      m_stepSize(services.configuration.getInt64AtPath("RuleMatchingTask.EventsProcessedOnce",
                                                       RuleMatchingTask::kDefaultStepSize))
{
}

std::unique_ptr<utils::IBackgroundTask>
RuleMatchingTaskFactory::create(int id, bool restart, IReporting& reporting,
                                const utils::ConfigurationManager& configuration)
{
    // m_data is copied rather than moved, so the factory can make further tasks.
    return std::make_unique<RuleMatchingTask>(id, restart, m_data, reporting, configuration, m_services, m_stepSize);
}

}  // namespace tasks
