#pragma once

#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace utils
{

// Serves the tags in turn, one task per tag, so that one busy tag cannot starve the others. A new tag
// is looked at first; a tag keeps its place in the rotation after its list has emptied.
template <typename Tag, typename Task>
class RoundRobinTasksQueue
{
public:
    static constexpr bool HasPriorities = false;

    void pushBack(std::unique_ptr<Task> task) { entryFor(task->tag()).push_back(std::move(task)), ++m_total; }
    void pushFront(std::unique_ptr<Task> task) { entryFor(task->tag()).push_front(std::move(task)), ++m_total; }

    template <typename Eligible>
    std::unique_ptr<Task> takeFirst(Eligible&& eligible)
    {
        for (std::size_t n = m_rotation.size(); n > 0; --n)
        {
            Tag tag = m_rotation.front();
            m_rotation.pop_front();
            m_rotation.push_back(tag);
            auto& list = m_lists[tag];
            if (!list.empty() && eligible(*list.front()))
            {
                std::unique_ptr<Task> task = std::move(list.front());
                list.pop_front();
                --m_total;
                return task;
            }
        }
        return nullptr;
    }

    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        for (const auto& [tag, list] : m_lists)
            for (const auto& task : list)
                visit(*task);
    }

    std::unique_ptr<Task> removeNewest(const Tag& tag)
    {
        auto it = m_lists.find(tag);
        if (it == m_lists.end() || it->second.empty())
            return nullptr;
        std::unique_ptr<Task> task = std::move(it->second.back());
        it->second.pop_back();
        --m_total;
        return task;
    }

    // Takes out every task the predicate picks, keeping the others and the rotation in place; the
    // removed tasks are handed back so that the caller decides where they are destroyed.
    template <typename Predicate>
    std::vector<std::unique_ptr<Task>> removeIf(Predicate&& predicate)
    {
        std::vector<std::unique_ptr<Task>> removed;
        for (auto& [tag, list] : m_lists)
        {
            for (auto it = list.begin(); it != list.end();)
            {
                if (predicate(static_cast<const Task&>(**it)))
                {
                    removed.push_back(std::move(*it));
                    it = list.erase(it);
                    --m_total;
                }
                else
                {
                    ++it;
                }
            }
        }
        return removed;
    }

    std::size_t size() const noexcept { return m_total; }

    void clear()
    {
        m_lists.clear();
        m_rotation.clear();
        m_total = 0;
    }

private:
    std::list<std::unique_ptr<Task>>& entryFor(const Tag& tag)
    {
        auto [it, inserted] = m_lists.try_emplace(tag);
        if (inserted)
            m_rotation.push_front(tag);
        return it->second;
    }

    std::unordered_map<Tag, std::list<std::unique_ptr<Task>>> m_lists;
    std::deque<Tag> m_rotation;
    std::size_t m_total = 0;
};

}  // namespace utils
