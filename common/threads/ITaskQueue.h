#pragma once

#include <memory>

#include "common/threads/IThreadPoolTask.h"

namespace utils
{

class ITimeSource;

// The pool's side of a worker: hands out tasks and hears when they are done.
class ITaskQueue
{
public:
    virtual ~ITaskQueue() = default;

    // Blocks until a task is handed out or the pool stops; an empty result ends the worker.
    virtual void waitForTask(std::unique_ptr<IThreadPoolTask>& task) = 0;

    // The task's run has ended; the task is still alive during the call.
    virtual void taskFinished(IThreadPoolTask* task) = 0;

    // The pool's name, or null for an unnamed pool.
    virtual const char* name() const = 0;

    // The pool's clock, with which its workers time their tasks.
    virtual ITimeSource& timeSource() const = 0;
};

}  // namespace utils
