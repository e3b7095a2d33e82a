#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace utils
{

// A bounded set of reusable, expensive objects (one per worker thread at most). A handle owns one object
// and gives it back when destroyed. reset() makes every object built so far stale: idle ones are dropped
// at once, handed-out ones when they come back, so nothing built before a reset is ever handed out again.
// The pool must outlive its handles.
template <typename T>
class ObjectPool
{
public:
    using Factory = std::function<std::unique_ptr<T>()>;

    class Handle
    {
    public:
        Handle() = default;
        Handle(Handle&& other) noexcept
            : m_pool(std::exchange(other.m_pool, nullptr)),
              m_object(std::move(other.m_object)),
              m_generation(other.m_generation)
        {
        }
        Handle& operator=(Handle&& other) noexcept
        {
            if (this != &other)
            {
                release();
                m_pool = std::exchange(other.m_pool, nullptr);
                m_object = std::move(other.m_object);
                m_generation = other.m_generation;
            }
            return *this;
        }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() { release(); }

        T* get() const noexcept { return m_object.get(); }
        T& operator*() const noexcept { return *m_object; }
        T* operator->() const noexcept { return m_object.get(); }
        explicit operator bool() const noexcept { return m_object != nullptr; }

    private:
        friend class ObjectPool;
        Handle(ObjectPool& pool, std::unique_ptr<T> object, std::uint32_t generation)
            : m_pool(&pool), m_object(std::move(object)), m_generation(generation)
        {
        }
        void release() noexcept
        {
            if (m_pool)
                std::exchange(m_pool, nullptr)->giveBack(std::move(m_object), m_generation);
            m_object.reset();
        }

        ObjectPool* m_pool = nullptr;
        std::unique_ptr<T> m_object;
        std::uint32_t m_generation = 0;
    };

    // `name` names the objects in the error of an exhausted pool.
    ObjectPool(std::string name, std::size_t maxObjects, Factory factory)
        : m_name(std::move(name)), m_maxObjects(maxObjects), m_factory(std::move(factory))
    {
    }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // An idle object, or a new one while fewer than `maxObjects` exist. `maxObjects` follows the number of
    // workers, which may change: surplus idle objects are dropped first. Throws std::runtime_error when
    // every object is in use or the factory gives none.
    Handle acquire(std::size_t maxObjects)
    {
        std::deque<std::unique_ptr<T>> surplus;
        std::unique_ptr<T> object;
        std::uint32_t generation = 0;
        std::unique_lock lock(m_mutex);
        if (maxObjects != m_maxObjects)
        {
            const std::size_t total = m_idle.size() + m_inUse;
            if (maxObjects < total)
            {
                const std::size_t drop = std::min(m_idle.size(), total - maxObjects);
                for (std::size_t i = 0; i < drop; ++i)
                {
                    surplus.push_back(std::move(m_idle.front()));
                    m_idle.pop_front();
                }
            }
            m_maxObjects = maxObjects;
        }
        if (!m_idle.empty())
        {
            object = std::move(m_idle.front());
            m_idle.pop_front();
        }
        else if (m_inUse < m_maxObjects)
        {
            // Built under the lock so that two threads never both pass the bound.
            object = m_factory();
        }
        if (!object)
            throw std::runtime_error(
                fmt::format("{} couldn't be created. Pool objects in use: {}/{}", m_name, m_inUse, m_maxObjects));
        ++m_inUse;
        generation = m_generation;
        lock.unlock();
        return Handle(*this, std::move(object), generation);
    }

    // Drops the idle objects and makes the handed-out ones stale.
    void reset()
    {
        std::deque<std::unique_ptr<T>> stale;
        {
            std::lock_guard lock(m_mutex);
            stale.swap(m_idle);
            ++m_generation;
        }
    }

    std::size_t idleCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_idle.size();
    }
    std::size_t inUseCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_inUse;
    }
    std::size_t maxObjects() const
    {
        std::lock_guard lock(m_mutex);
        return m_maxObjects;
    }

private:
    void giveBack(std::unique_ptr<T> object, std::uint32_t generation) noexcept
    {
        std::unique_ptr<T> dropped;
        std::lock_guard lock(m_mutex);
        if (object && m_idle.size() + m_inUse <= m_maxObjects && generation == m_generation)
            m_idle.push_back(std::move(object));
        else
            dropped = std::move(object);
        --m_inUse;
        // The lock is declared after `dropped`, so an object not kept is destroyed once it is released.
    }

    std::string m_name;
    std::size_t m_maxObjects;
    Factory m_factory;
    mutable std::mutex m_mutex;
    std::deque<std::unique_ptr<T>> m_idle;
    std::size_t m_inUse = 0;
    std::uint32_t m_generation = 0;
};

}  // namespace utils
