#pragma once

namespace utils
{

// One unit of work of the thread pool; it handles its own failures.
class IThreadPoolTask
{
public:
    virtual ~IThreadPoolTask() = default;
    virtual void run() = 0;
};

}  // namespace utils
