#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "common/threads/IThreadPoolTask.h"

namespace utils
{

// A pool task: a job with the tag that decides which tasks may run side by side, and its creation
// time on the pool's steady clock, from which the pool measures how long tasks wait. The pool's
// makeTask and newTask give it that time.
template <typename Tag>
class TaggedThreadPoolTask : public IThreadPoolTask
{
public:
    using TagType = Tag;

    TaggedThreadPoolTask(std::function<void()> job, Tag tag, std::chrono::steady_clock::time_point creationTime)
        : m_creationTime(creationTime), m_job(std::move(job)), m_tag(std::move(tag))
    {
    }

    // An empty job throws std::bad_function_call; tasks made by the pool's makeTask never throw.
    void run() override { m_job(); }

    const Tag& tag() const noexcept { return m_tag; }
    std::chrono::steady_clock::time_point creationTime() const noexcept { return m_creationTime; }

private:
    std::chrono::steady_clock::time_point m_creationTime;
    std::function<void()> m_job;
    Tag m_tag;
};

}  // namespace utils
