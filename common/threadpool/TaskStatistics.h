/*
 * Carries the figures ThreadPool::snapshotLocked computes for a tag and renders them as text, with
 * durations cut to milliseconds.
 */
#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace utils
{

// One tag's line of a pool snapshot; durations in nanoseconds.
struct TaskStatistics
{
    int64_t queuedTaskCount = 0;
    // Mean age of the tasks still queued, not of those already started; 0 when none is queued.
    int64_t avgQueueWaitTime = 0;
    int64_t oldestQueuedTaskAge = 0;
    int64_t busyWorkerCount = 0;
    int64_t avgRunningTaskDuration = 0;
    int64_t maxRunningTaskDuration = 0;

    std::string toString() const
    {
        // Integer division truncates: 1'999'999 ns prints as 1ms.
        constexpr int64_t NsPerMs = 1'000'000;
        return fmt::format("{{queuedTaskCount={}, avgQueueWaitTime={}ms, oldestQueuedTaskAge={}ms, busyWorkerCount={}, "
                           "avgRunningTaskDuration={}ms, maxRunningTaskDuration={}ms}}",
                           queuedTaskCount, avgQueueWaitTime / NsPerMs, oldestQueuedTaskAge / NsPerMs, busyWorkerCount,
                           avgRunningTaskDuration / NsPerMs, maxRunningTaskDuration / NsPerMs);
    }
};

}  // namespace utils
