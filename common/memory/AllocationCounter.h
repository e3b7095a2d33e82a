#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

namespace vqalloc::track
{

// One process-wide byte counter per watched type. Counting is batched per thread (see
// countAllocated/countReleased) so that the hot allocation paths touch the shared atomic only
// once per kilobyte.
class AllocationCounter
{
public:
    struct Entry
    {
        std::string name;
        AllocationCounter* counter;
    };

    struct Registry
    {
        std::vector<Entry> entries;
        std::mutex mutex;
    };

    // Amount a thread collects per counter and direction before it applies it to the counter.
    static constexpr std::int64_t kFlushThreshold = 1024;

    AllocationCounter() = default;
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    static Registry& registry();
    static void registerCounter(Registry& registry, std::string name, AllocationCounter* counter);

    // A copy of the registry's entries with each counter's current value, in registration order.
    static std::vector<std::pair<std::string, std::int64_t>> snapshot();

    // The counter of type T, registered under T's name on first use.
    template <typename T>
    static AllocationCounter& of()
    {
        static AllocationCounter& counter = createRegistered(typeid(T));
        return counter;
    }

    std::int64_t value() const noexcept { return bytes_.load(std::memory_order_relaxed); }
    void add(std::int64_t bytes) noexcept { bytes_.fetch_add(bytes, std::memory_order_relaxed); }

    // What the calling thread holds back for one counter.
    struct Pending
    {
        AllocationCounter* counter;
        std::int64_t allocated;
        std::int64_t released;
    };

    // The calling thread's pending amounts of this counter; the reference stays valid until the
    // thread ends, so hot paths may keep it in a thread_local.
    Pending& threadPending();

    // Records a change on the calling thread; applied to the counter once the thread's pending
    // amount of that direction reaches kFlushThreshold.
    void countAllocated(std::size_t bytes) noexcept { countAllocated(threadPending(), bytes); }
    void countReleased(std::size_t bytes) noexcept { countReleased(threadPending(), bytes); }

    static void countAllocated(Pending& pending, std::size_t bytes) noexcept
    {
        pending.allocated += static_cast<std::int64_t>(bytes);
        if (pending.allocated >= kFlushThreshold)
        {
            pending.counter->add(pending.allocated);
            pending.allocated = 0;
        }
    }

    static void countReleased(Pending& pending, std::size_t bytes) noexcept
    {
        pending.released += static_cast<std::int64_t>(bytes);
        if (pending.released >= kFlushThreshold)
        {
            pending.counter->add(-pending.released);
            pending.released = 0;
        }
    }

    // Applies every amount the calling thread still holds back. Threads do this when they end.
    static void flushThreadPending() noexcept;

    // The readable name of a type as its type information spells it ("BaseEvent", "rules::Rule").
    static std::string typeName(const std::type_info& type);

private:
    static AllocationCounter& createRegistered(const std::type_info& type);

    std::atomic<std::int64_t> bytes_{0};
};

}  // namespace vqalloc::track
