#include "common/memory/AllocationCounter.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace vqalloc::track
{

namespace
{

struct PendingAmounts
{
    AllocationCounter* counter;
    std::int64_t allocated;
    std::int64_t released;
};

// The calling thread's held-back amounts. Few types are watched, so a short vector beats a map.
class ThreadPending
{
public:
    ~ThreadPending() { flush(); }

    PendingAmounts& of(AllocationCounter* counter)
    {
        for (auto& item : items_)
        {
            if (item.counter == counter)
            {
                return item;
            }
        }
        items_.push_back({counter, 0, 0});
        return items_.back();
    }

    void flush() noexcept
    {
        for (auto& item : items_)
        {
            item.counter->add(item.allocated - item.released);
            item.allocated = 0;
            item.released = 0;
        }
    }

private:
    std::vector<PendingAmounts> items_;
};

ThreadPending& threadPending()
{
    thread_local ThreadPending pending;
    return pending;
}

}  // namespace

AllocationCounter::Registry& AllocationCounter::registry()
{
    static Registry instance;
    return instance;
}

void AllocationCounter::registerCounter(Registry& registry, std::string name, AllocationCounter* counter)
{
    std::lock_guard lock(registry.mutex);
    registry.entries.push_back({std::move(name), counter});
}

std::vector<std::pair<std::string, std::int64_t>> AllocationCounter::snapshot()
{
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    std::vector<std::pair<std::string, std::int64_t>> result;
    result.reserve(reg.entries.size());
    for (const auto& entry : reg.entries)
    {
        result.emplace_back(entry.name, entry.counter->value());
    }
    return result;
}

AllocationCounter& AllocationCounter::createRegistered(const std::type_info& type)
{
    // Counters live until process exit: events and caches may still be released by static
    // destructors that run after the registry's users are gone.
    auto* counter = new AllocationCounter();
    registerCounter(registry(), typeName(type), counter);
    return *counter;
}

std::string AllocationCounter::typeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

void AllocationCounter::countAllocated(std::size_t bytes) noexcept
{
    try
    {
        auto& pending = threadPending().of(this);
        pending.allocated += static_cast<std::int64_t>(bytes);
        if (pending.allocated >= kFlushThreshold)
        {
            add(pending.allocated);
            pending.allocated = 0;
        }
    }
    catch (...)
    {
        // No room for the thread's bookkeeping: count directly rather than lose the bytes.
        add(static_cast<std::int64_t>(bytes));
    }
}

void AllocationCounter::countReleased(std::size_t bytes) noexcept
{
    try
    {
        auto& pending = threadPending().of(this);
        pending.released += static_cast<std::int64_t>(bytes);
        if (pending.released >= kFlushThreshold)
        {
            add(-pending.released);
            pending.released = 0;
        }
    }
    catch (...)
    {
        add(-static_cast<std::int64_t>(bytes));
    }
}

void AllocationCounter::flushThreadPending() noexcept
{
    threadPending().flush();
}

}  // namespace vqalloc::track
