#pragma once

#include <cstdint>

#include "tasks/background/IBackgroundTaskFactory.h"
#include "tasks/background/RuleMatchingServices.h"

namespace tasks
{

// Makes the rule matching tasks (type 1) with the shared services they evaluate rules and store alarms with.
class RuleMatchingTaskFactory : public IBackgroundTaskFactory
{
public:
    // Reads the step size, RuleMatchingTask.EventsProcessedOnce (default 100,000 ids).
    explicit RuleMatchingTaskFactory(RuleMatchingServices services);

    std::unique_ptr<utils::IBackgroundTask> create(int id, bool restart, da::IDataAccessFactory& dataAccessFactory,
                                                   IReporting& reporting,
                                                   const utils::ConfigurationManager& configuration) override;

private:
    RuleMatchingServices m_services;
    std::int64_t m_stepSize;
};

}  // namespace tasks
