#pragma once

#include <utility>

#include "tasks/background/IBackgroundTaskFactory.h"
#include "tasks/background/ResolveExclusionsServices.h"
#include "tasks/background/ResolveExclusionsTask.h"

namespace tasks
{

// Makes the resolve-exclusions tasks (type 4) with the data areas they call and the shared services they
// evaluate rules with.
class ResolveExclusionsTaskFactory : public IBackgroundTaskFactory
{
public:
    ResolveExclusionsTaskFactory(ResolveExclusionsTask::Data data, ResolveExclusionsServices services)
        : m_data(std::move(data)), m_services(services)
    {
    }

    std::unique_ptr<utils::IBackgroundTask> create(int id, bool restart, IReporting& reporting,
                                                   const utils::ConfigurationManager& configuration) override;

private:
    ResolveExclusionsTask::Data m_data;
    ResolveExclusionsServices m_services;
};

}  // namespace tasks
