#pragma once

#include <memory>

#include "common/threads/IBackgroundTask.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
}

namespace tasks
{

// Makes the task object of one kind of users' background task for a stored task id. Each factory hands its
// tasks the data areas their work calls, which it was made with.
class IBackgroundTaskFactory
{
public:
    virtual ~IBackgroundTaskFactory() = default;
    virtual std::unique_ptr<utils::IBackgroundTask> create(int id, bool restart, IReporting& reporting,
                                                           const utils::ConfigurationManager& configuration) = 0;
};

}  // namespace tasks
