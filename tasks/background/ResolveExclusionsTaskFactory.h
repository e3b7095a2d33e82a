#pragma once

#include "tasks/background/IBackgroundTaskFactory.h"
#include "tasks/background/ResolveExclusionsServices.h"

namespace tasks
{

// Makes the resolve-exclusions tasks (type 4) with the shared services they evaluate rules with.
class ResolveExclusionsTaskFactory : public IBackgroundTaskFactory
{
public:
    explicit ResolveExclusionsTaskFactory(ResolveExclusionsServices services) : m_services(services) {}

    std::unique_ptr<utils::IBackgroundTask> create(int id, bool restart, da::IDataAccessFactory& dataAccessFactory,
                                                   IReporting& reporting,
                                                   const utils::ConfigurationManager& configuration) override;

private:
    ResolveExclusionsServices m_services;
};

}  // namespace tasks
