#include "tasks/search/SearchTaskFactory.h"

#include "tasks/search/SearchTask.h"

namespace tasks
{

std::unique_ptr<utils::IBackgroundTask> SearchTaskFactory::create(int id, bool restart, IReporting& reporting,
                                                                  const utils::ConfigurationManager& configuration)
{
    return std::make_unique<SearchTask>(id, restart, m_data, reporting, configuration, m_statements, m_time,
                                        m_services ? &*m_services : nullptr);
}

}  // namespace tasks
