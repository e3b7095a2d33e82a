#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace telemetry
{

// A value computed by its function on the first get and kept for every later get.
template <typename T>
class Lazy
{
public:
    explicit Lazy(std::function<T()> produce) : m_produce(std::move(produce)) {}
    virtual ~Lazy() = default;

    virtual const T& get()
    {
        if (!m_value)
            m_value.emplace(m_produce());
        return *m_value;
    }

protected:
    std::optional<T> m_value;
    std::function<T()> m_produce;
};

// The same with the first computation under a mutex, so that concurrent first calls compute once.
template <typename T>
class SyncLazy : public Lazy<T>
{
public:
    using Lazy<T>::Lazy;

    const T& get() override
    {
        std::lock_guard lock(m_mutex);
        return Lazy<T>::get();
    }

private:
    std::mutex m_mutex;
};

}  // namespace telemetry
