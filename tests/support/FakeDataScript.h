#pragma once

#include <algorithm>
#include <any>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/manager/DatabaseUnavailableException.h"

namespace vqtest
{

// What a fake data-access area does when one of its operations is called: the calls it received in
// order, a scripted answer per operation (the answer type's default without one), and operations
// refused with a database error, as a database that stays away after the allowed attempts refuses
// them. Safe to call from several threads.
class FakeDataScript
{
public:
    // The answer of every later call of the operation; the type must be the operation's return type (a
    // move-only one always answers its default).
    template <typename Answer>
    void answer(const std::string& operation, Answer value)
    {
        std::lock_guard lock(m_mutex);
        m_answers[operation] = std::move(value);
    }

    // Every later call of the operation throws a database error.
    void refuse(const std::string& operation)
    {
        std::lock_guard lock(m_mutex);
        m_refused.insert(operation);
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    std::size_t count(const std::string& operation) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::count(m_calls.begin(), m_calls.end(), operation));
    }

    template <typename Result>
    Result call(const char* operation)
    {
        std::lock_guard lock(m_mutex);
        m_calls.emplace_back(operation);
        if (m_refused.count(operation) != 0)
            throw dbc::DatabaseUnavailableException(std::string(operation) + " refused by the test");
        if constexpr (std::is_copy_constructible_v<Result>)
        {
            const auto found = m_answers.find(operation);
            if (found != m_answers.end())
                return std::any_cast<Result>(found->second);
            return Result{};
        }
        else if constexpr (!std::is_void_v<Result>)
            return Result{};
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::map<std::string, std::any, std::less<>> m_answers;
    std::set<std::string, std::less<>> m_refused;
};

}  // namespace vqtest
