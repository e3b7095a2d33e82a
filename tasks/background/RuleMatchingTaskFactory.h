#pragma once

#include <cstdint>

#include "tasks/background/IBackgroundTaskFactory.h"
#include "tasks/background/RuleMatchingServices.h"
#include "tasks/background/RuleMatchingTask.h"

namespace tasks
{

// Makes the rule matching tasks (type 1) with the data areas they call and the shared services they evaluate
// rules and store alarms with.
class RuleMatchingTaskFactory : public IBackgroundTaskFactory
{
public:
    // Reads the step size, RuleMatchingTask.EventsProcessedOnce (default 100,000 ids).
    RuleMatchingTaskFactory(RuleMatchingTask::Data data, RuleMatchingServices services);

    std::unique_ptr<utils::IBackgroundTask> create(int id, bool restart, IReporting& reporting,
                                                   const utils::ConfigurationManager& configuration) override;

private:
    RuleMatchingTask::Data m_data;
    RuleMatchingServices m_services;
    std::int64_t m_stepSize;
};

}  // namespace tasks
