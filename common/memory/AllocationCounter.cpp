#include "common/memory/AllocationCounter.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace vqalloc::track
{

namespace
{

// The calling thread's held-back amounts, one slot per counter it touched. The slots are plain
// data that outlive every other thread_local of the thread, so a slot found once may be kept (the
// tracked resources keep theirs) and a late release during thread exit still lands somewhere.
constexpr std::size_t kSlots = 128;

struct ThreadSlots
{
    AllocationCounter::Pending items[kSlots];
    std::size_t used;
};

thread_local ThreadSlots threadSlots;

void flushThreadSlots() noexcept
{
    for (std::size_t i = 0; i < threadSlots.used; ++i)
    {
        auto& item = threadSlots.items[i];
        item.counter->add(item.allocated - item.released);
        item.allocated = 0;
        item.released = 0;
    }
}

// Applies what a thread still holds back when it ends.
struct FlushAtThreadExit
{
    ~FlushAtThreadExit() { flushThreadSlots(); }
};

AllocationCounter::Pending& pendingOfThisThread(AllocationCounter* counter)
{
    for (std::size_t i = 0; i < threadSlots.used; ++i)
    {
        if (threadSlots.items[i].counter == counter)
        {
            return threadSlots.items[i];
        }
    }
    thread_local FlushAtThreadExit flushAtExit;
    if (threadSlots.used == kSlots)
    {
        // More watched types than slots cannot happen with the types the server watches; should
        // it, the extra counter gets a slot of its own that is never given back.
        return *new AllocationCounter::Pending{counter, 0, 0};
    }
    auto& slot = threadSlots.items[threadSlots.used++];
    slot = {counter, 0, 0};
    return slot;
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
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
    // The memory report's names are what operators and their tooling know. The namespaces of the event
    // model and of the event writer came after the report and are no part of those names; the rules',
    // database client's and cloud ones always were.
    for (const std::string_view later :
         {std::string_view("events::"), std::string_view("eventwriter::"), std::string_view("da::")})
        if (name.starts_with(later))
        {
            name.erase(0, later.size());
            break;
        }
    return name;
}

AllocationCounter::Pending& AllocationCounter::threadPending()
{
    return pendingOfThisThread(this);
}

void AllocationCounter::flushThreadPending() noexcept
{
    flushThreadSlots();
}

}  // namespace vqalloc::track
