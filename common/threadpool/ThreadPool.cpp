/*
 * Traces the queue length for ThreadPool::pushLocked, taken just before the new task goes in.
 */
#include "common/threadpool/ThreadPool.h"

#include "common/trace/TraceEvents.h"

namespace utils::threadpool_detail
{

void traceQueueInsertion(std::uint32_t queueLength, const char* poolName) noexcept
{
    if (!trace::isEnabled(trace::Task::DatabaseQueueLengthTask))
        return;
    // Building the string can throw, and an exception leaving this noexcept function would
    // terminate the process.
    try
    {
        trace::writeInfo(trace::Task::DatabaseQueueLengthTask,
                         {queueLength, std::string(poolName ? poolName : "NULL")});
    }
    catch (...)
    {
        // Tracing never fails towards the pool.
    }
}

}  // namespace utils::threadpool_detail
