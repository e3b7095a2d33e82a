/*
 * Builds resolve-exclusions tasks from the data areas and services the factory holds.
 */
#include "tasks/background/ResolveExclusionsTaskFactory.h"

#include "tasks/background/ResolveExclusionsTask.h"

namespace tasks
{

std::unique_ptr<utils::IBackgroundTask>
ResolveExclusionsTaskFactory::create(int id, bool restart, IReporting& reporting,
                                     const utils::ConfigurationManager& configuration)
{
    // m_data is passed as a copy, so the factory can make further tasks.
    return std::make_unique<ResolveExclusionsTask>(id, restart, m_data, reporting, configuration, m_services);
}

}  // namespace tasks
