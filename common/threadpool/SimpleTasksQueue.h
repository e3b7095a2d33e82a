#pragma once

#include <cstddef>
#include <list>
#include <memory>

namespace utils
{

// First in, first out; a task held back by its tag's limit is passed over by later tasks of other tags.
template <typename Tag, typename Task>
class SimpleTasksQueue
{
public:
    static constexpr bool HasPriorities = true;

    void pushBack(std::unique_ptr<Task> task) { m_tasks.push_back(std::move(task)); }
    void pushFront(std::unique_ptr<Task> task) { m_tasks.push_front(std::move(task)); }

    // Removes and returns the first task the predicate lets run; null when none may.
    template <typename Eligible>
    std::unique_ptr<Task> takeFirst(Eligible&& eligible)
    {
        for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it)
        {
            if (eligible(**it))
            {
                std::unique_ptr<Task> task = std::move(*it);
                m_tasks.erase(it);
                return task;
            }
        }
        return nullptr;
    }

    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        for (const auto& task : m_tasks)
            visit(*task);
    }

    // Removes the most recently queued task of a tag; null when the tag has none queued.
    std::unique_ptr<Task> removeNewest(const Tag& tag)
    {
        for (auto it = m_tasks.rbegin(); it != m_tasks.rend(); ++it)
        {
            if ((*it)->tag() == tag)
            {
                std::unique_ptr<Task> task = std::move(*it);
                m_tasks.erase(std::next(it).base());
                return task;
            }
        }
        return nullptr;
    }

    std::size_t size() const noexcept { return m_tasks.size(); }
    void clear() { m_tasks.clear(); }

private:
    std::list<std::unique_ptr<Task>> m_tasks;
};

}  // namespace utils
